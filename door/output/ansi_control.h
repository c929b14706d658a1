// Colour and cursor control on both screens: an ANSI sequence to the caller and the
// matching change on the local console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/pc/text.h"

void DoorSetFore(uint8_t colour);
void DoorSetBack(uint8_t colour);
void DoorSetColours(uint8_t fore, uint8_t back);
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorClearScreen();
void DoorClearEol();

// One control sequence for the caller, built in place: colour changes and cursor moves are
// the commonest sends of all, and need no 255-byte text.
class ControlSequence {
  public:
    static constexpr std::size_t kCapacity = 24;  // ESC [ + two ten-digit numbers + ; + letter

    void Append(char c) {
        if (length_ < kCapacity) bytes_[length_++] = c;  // what fits, as with a text
    }
    void Append(std::string_view s) {
        const std::size_t room = kCapacity - length_;
        const std::size_t n = s.size() < room ? s.size() : room;
        std::memcpy(bytes_ + length_, s.data(), n);
        length_ = static_cast<uint8_t>(length_ + n);
    }
    char* end() { return bytes_ + length_; }
    char* last() { return bytes_ + kCapacity - 1; }
    void SetEnd(const char* end) { length_ = static_cast<uint8_t>(end - bytes_); }

    std::size_t size() const { return length_; }
    std::string_view view() const { return {bytes_, length_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT: sent as bytes

  private:
    char bytes_[kCapacity] = {};
    uint8_t length_ = 0;
};

// The foreground sequence DoorSetFore sends for a colour 0-15 over a background 0-7.
ControlSequence ForegroundSequence(uint8_t fore, uint8_t back);
// The sequence DoorSetBack sends for a background 0-7.
ControlSequence BackgroundSequence(uint8_t back);
// "\x1B[" row ";" column final, in decimal without leading zeros (cursor placement "H" and
// the cursor-position report "R").
ControlSequence CursorSequence(unsigned row, unsigned column, char final_letter);
