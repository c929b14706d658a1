// Keys from the caller and the sysop's keyboard. Every wait for a key also watches the
// caller's carrier, the time left and the inactivity limit (each ends the call by itself,
// exit code 0), keeps the status line up to date and takes the sysop's keys: Alt-C a chat
// with the caller, Alt-H the caller hung up.
#pragma once

#include <cstdint>

#include "quorbel/export.h"

// Waits for a key from either side and gives its byte (code page 437). An extended key of
// the sysop's keyboard gives 0, then its scan code on the next call.
QUORBEL_DOOR_API uint8_t DoorGetKey();
// True when a key waits on either side; DoorGetKey then takes it without waiting.
QUORBEL_DOOR_API bool DoorKeyWaiting();
// DoorGetKey for a wait that polls DoorKeyWaiting in a loop of its own (a spinner): false,
// without a key, when what was waiting was the sysop's Alt-C and the chat it started has
// ended and the screen is back; the loop then goes on.
QUORBEL_DOOR_API bool DoorTakeKey(uint8_t& key);

// The sysop's hot keys (PC scan codes after the 0 of an extended key).
constexpr uint8_t kScanAltC = 0x2E;
constexpr uint8_t kScanAltH = 0x23;
