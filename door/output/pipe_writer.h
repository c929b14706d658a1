// Pipe-coded output to both sides (the caller and the local screen) and the page pause.
#pragma once

#include "platform/text.h"

void DoorSend(const Text& text);      // bytes to the caller and the local screen
void DoorSendLine(const Text& text);  // text + CR LF (caller) / LF CR (emulator); counts lines
void DoorNewLine();
void DoorWrite(const Text& text);     // pipe codes carried out
void DoorWriteLn(const Text& text);
void DoorPause();
