// Pipe-coded output to both sides (the caller and the local screen) and the page pause.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

void DoorSend(const Text& text);      // bytes to the caller and the local screen
void DoorSendLine(const Text& text);  // text + CR LF (caller) / LF CR (emulator); counts lines
void DoorNewLine();
void DoorWrite(const Text& text);  // pipe codes carried out
// Text that comes from outside (a remote system's name): its colour codes take effect,
// but it never moves the cursor, so "|CR" is shown as the three characters it is.
void DoorWriteColoursOnly(const Text& text);
void DoorWriteLn(const Text& text);
void DoorPause();

// The page pause's own prompt, used while DoorState.PausePrompt is empty.
inline constexpr char kBuiltInPausePrompt[] = "|09>> |15Paused Hit a Key |09<<";
// Backspaces that erase the built-in prompt: one more than its 22 visible characters.
constexpr int kBuiltInPromptErase = 23;
// Line ends after which the page pause falls: LineCount runs 1..24, then back to 1.
constexpr uint16_t kPauseAtLineCount = 24;
