// Colour and cursor control on both screens: an ANSI sequence to the caller and the
// matching change on the local console.
#pragma once

#include <cstdint>

#include "platform/text.h"

void DoorSetFore(uint8_t colour);
void DoorSetBack(uint8_t colour);
void DoorSetColours(uint8_t fore, uint8_t back);
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorClearScreen();
void DoorClearEol();

// The one colour conversion between PC colours (bit 0 blue, bit 2 red) and ANSI colour
// digits (bit 0 red, bit 2 blue): bits 0 and 2 of colour mod 8 swap places. The mapping is
// its own inverse, so it serves both directions (1 blue <-> 4, 3 cyan <-> 6).
constexpr uint8_t AnsiColourDigit(uint8_t colour) {
    return static_cast<uint8_t>((colour & 0x02) | (colour & 0x01) << 2 | (colour & 0x04) >> 2);
}

// The foreground sequence DoorSetFore sends for a colour 0-15 over a background 0-7.
Text ForegroundSequence(uint8_t fore, uint8_t back);
// The sequence DoorSetBack sends for a background 0-7.
Text BackgroundSequence(uint8_t back);
// "\x1B[" row ";" column final, in decimal without leading zeros (cursor placement "H" and
// the cursor-position report "R").
Text CursorSequence(unsigned row, unsigned column, char final_letter);
