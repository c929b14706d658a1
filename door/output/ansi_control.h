// Colour and cursor control on both screens: an ANSI sequence to the caller and the
// matching change on the local console.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

void DoorSetFore(uint8_t colour);
void DoorSetBack(uint8_t colour);
void DoorSetColours(uint8_t fore, uint8_t back);
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorClearScreen();
void DoorClearEol();

// The foreground sequence DoorSetFore sends for a colour 0-15 over a background 0-7.
Text ForegroundSequence(uint8_t fore, uint8_t back);
// The sequence DoorSetBack sends for a background 0-7.
Text BackgroundSequence(uint8_t back);
// "\x1B[" row ";" column final, in decimal without leading zeros (cursor placement "H" and
// the cursor-position report "R").
Text CursorSequence(unsigned row, unsigned column, char final_letter);
