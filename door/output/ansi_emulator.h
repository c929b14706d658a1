// The local ANSI emulator: draws the local copy of the caller's output on the console,
// acting on the escape sequences in it. Its state lives in the Emu fields of DoorState.
#pragma once

#include <cstdint>

#include "platform/text.h"

void AnsiEmulatorWrite(const Text& text);
void EmulatorPutChar(uint8_t ch);
void EmulatorRunSequence(uint8_t final_letter);
