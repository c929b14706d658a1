// UTF-8 on the caller's line: the door speaks code page 437, the terminals of today speak
// UTF-8. Out, a byte 80h-FFh becomes the UTF-8 of its glyph and every byte below stays as
// it is (controls act on the caller's side). In, a UTF-8 character becomes its code page
// 437 byte, "?" when code page 437 has none; a character may come split across reads.
// Pure: no I/O, no clock. The glyphs are those of platform/pc/cp437.
#pragma once

#include <cstddef>
#include <cstdint>

struct Utf8Glyph {
    uint8_t size;  // 1 to kLongest
    uint8_t bytes[3];
};

class Utf8Encoder {
  public:
    // Longest UTF-8 of a code page 437 glyph (the box drawing and blocks take three).
    static constexpr std::size_t kLongest = 3;

    Utf8Encoder();
    const Utf8Glyph& Encode(uint8_t byte) const { return glyphs_[byte]; }

  private:
    Utf8Glyph glyphs_[256] = {};
};

class Utf8Decoder {
  public:
    // What stands in for a character code page 437 lacks, and for malformed input.
    static constexpr uint8_t kReplacement = '?';
    // Decode may write this many bytes more than it was given: the "?" for a character
    // that an earlier call began and this one breaks off.
    static constexpr std::size_t kCarriedOut = 1;

    // Decodes n bytes from the line into out, which has room for n + kCarriedOut bytes;
    // returns how many code page 437 bytes it wrote. ASCII passes unchanged; each
    // malformed byte, or the longest valid start of a character that breaks off, becomes
    // one "?". A character not yet complete at the end waits for the next call.
    std::size_t Decode(const uint8_t* in, std::size_t n, uint8_t* out);
    // A character has begun and waits for more bytes.
    bool Pending() const { return missing_ != 0; }

  private:
    void Start(uint8_t byte, uint8_t*& out);

    char32_t value_ = 0;
    uint8_t missing_ = 0;               // continuation bytes still to come
    uint8_t low_ = 0x80, high_ = 0xBF;  // range of the next continuation byte
};
