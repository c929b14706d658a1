// Key input from the caller and the local keyboard, the carrier watch and the sysop keys.
#pragma once

#include <cstdint>

uint8_t DoorGetKey();
// DoorGetKey for a wait that polls DoorKeyWaiting in a loop of its own (the spinner): false,
// without a key, when what was waiting was the sysop's Alt-C and the chat it started has
// ended and the screen is back; the caller's loop then goes on.
bool DoorTakeKey(uint8_t& key);
bool DoorKeyWaiting();
bool DoorReadRemote(uint8_t& ch);
// Ends the call whose other end is gone: the caller's carrier, or in local mode the sysop's
// terminal. "User Hung up!  Returning to BBS!" on the local screen only (after Alt-H: "Sysop
// hung up the caller!  Returning to BBS!"); exit code 0.
[[noreturn]] void DoorUserHungUp();

// Local hot keys (PC scan codes).
constexpr uint8_t kScanAltC = 0x2E;
constexpr uint8_t kScanAltH = 0x23;
