// Colour and cursor control on both screens: an ANSI sequence to the caller (when the
// caller has ANSI) and the matching change on the local screen. Colours are the PC's: 0
// black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, 8 to 15 their bright
// forms; backgrounds 0 to 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "quorbel/export.h"

// The foreground colour, 0 to 15.
QUORBEL_DOOR_API void DoorSetFore(uint8_t colour);
// The background colour, 0 to 7.
QUORBEL_DOOR_API void DoorSetBack(uint8_t colour);
// Both at once.
QUORBEL_DOOR_API void DoorSetColours(uint8_t fore, uint8_t back);
// The cursor to column 1-80, row 1-24 (row 25 is the status line's). Without ANSI nothing
// moves.
QUORBEL_DOOR_API void DoorGotoXY(uint8_t column, uint8_t row);
// Both screens cleared, the cursor at the top left; without ANSI a line end.
QUORBEL_DOOR_API void DoorClearScreen();
// The line cleared from the cursor to its end.
QUORBEL_DOOR_API void DoorClearEol();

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

// "\x1B[" row ";" column final, in decimal without leading zeros (cursor placement "H" and
// the cursor-position report "R").
QUORBEL_DOOR_API ControlSequence CursorSequence(unsigned row, unsigned column, char final_letter);
