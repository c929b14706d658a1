// STUB: to be replaced.
#include "door/output/ansi_control.h"

void DoorSetFore(uint8_t) {}
void DoorSetBack(uint8_t) {}
void DoorSetColours(uint8_t, uint8_t) {}
void DoorGotoXY(uint8_t, uint8_t) {}
void DoorClearScreen() {}
void DoorClearEol() {}
