// Colour and cursor control on both screens: an ANSI sequence to the caller and the
// matching change on the local console.
#pragma once

#include <cstdint>

void DoorSetFore(uint8_t colour);
void DoorSetBack(uint8_t colour);
void DoorSetColours(uint8_t fore, uint8_t back);
void DoorGotoXY(uint8_t column, uint8_t row);
void DoorClearScreen();
void DoorClearEol();
