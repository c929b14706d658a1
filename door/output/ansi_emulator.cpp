// STUB: to be replaced.
#include "door/output/ansi_emulator.h"

void AnsiEmulatorWrite(const Text&) {}
void EmulatorPutChar(uint8_t) {}
void EmulatorRunSequence(uint8_t) {}
