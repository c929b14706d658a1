// The local ANSI emulator: draws the local copy of the caller's output on the console,
// acting on the escape sequences in it. Its state lives in the Emu fields of DoorState.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorbel/text.h"

void AnsiEmulatorWrite(const Text& text);
void AnsiEmulatorWriteBytes(std::string_view bytes);  // the same for bytes not in a text
void EmulatorPutChar(uint8_t ch);
void EmulatorRunSequence(uint8_t final_letter);

// The emulator's three states, kept in DoorState.EmuEscSeen and EmuCsiSeen.
enum class EmulatorState {
    Text,        // bytes are drawn
    Escape,      // ESC seen: a command byte or "[" follows
    Collecting,  // ESC [ seen: bytes are collected until a final letter
};
EmulatorState CurrentEmulatorState();
