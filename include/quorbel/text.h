// Text values: length-prefixed byte strings of code page 437, at most 255 bytes, as every
// text of the door is. Every operation that would build a longer text keeps its first 255
// bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class Text {
  public:
    static constexpr std::size_t kCapacity = 255;

    Text() = default;
    Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT: texts are written as literals
    Text(std::string_view s) { Assign(s); }             // NOLINT
    explicit Text(const std::string& s) : Text(std::string_view(s)) {}

    void Assign(std::string_view s) {
        length_ = static_cast<uint8_t>(s.size() > kCapacity ? kCapacity : s.size());
        if (length_ != 0) std::memcpy(bytes_, s.data(), length_);
    }

    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* data() const { return bytes_; }
    char* data() { return bytes_; }
    std::string_view view() const { return {bytes_, length_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT

    // 0-based byte access; the byte as code page 437 (unsigned).
    uint8_t at(std::size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
    char& operator[](std::size_t i) { return bytes_[i]; }
    char operator[](std::size_t i) const { return bytes_[i]; }

    // Appends as much as fits; the rest is dropped.
    Text& Append(std::string_view s) {
        std::size_t room = kCapacity - length_;
        std::size_t n = s.size() < room ? s.size() : room;
        if (n != 0) std::memcpy(bytes_ + length_, s.data(), n);
        length_ = static_cast<uint8_t>(length_ + n);
        return *this;
    }
    Text& Append(char c) { return Append(std::string_view(&c, 1)); }
    Text& operator+=(std::string_view s) { return Append(s); }
    Text& operator+=(char c) { return Append(c); }

    // Removes count bytes from position pos (0-based), clamped to the text.
    void Erase(std::size_t pos, std::size_t count) {
        if (pos >= length_) return;
        if (count > length_ - pos) count = length_ - pos;
        std::memmove(bytes_ + pos, bytes_ + pos + count, length_ - pos - count);
        length_ = static_cast<uint8_t>(length_ - count);
    }
    void Truncate(std::size_t n) {
        if (n < length_) length_ = static_cast<uint8_t>(n);
    }
    void Clear() { length_ = 0; }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }

  private:
    uint8_t length_ = 0;
    char bytes_[kCapacity] = {};
};

inline Text operator+(Text a, std::string_view b) {
    return a.Append(b);
}
inline Text operator+(Text a, const Text& b) {
    return a.Append(b.view());
}
inline Text operator+(Text a, const char* b) {
    return a.Append(std::string_view(b));
}
inline Text operator+(Text a, char b) {
    return a.Append(b);
}
