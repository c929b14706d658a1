// Key input from the caller and the local keyboard, the carrier watch and the sysop keys.
#pragma once

#include <cstdint>

#include "quorbel/key_input.h"

bool DoorReadRemote(uint8_t& ch);
// Ends the call whose other end is gone: the caller's carrier, or in local mode the sysop's
// terminal. "User Hung up!  Returning to BBS!" on the local screen only (after Alt-H: "Sysop
// hung up the caller!  Returning to BBS!"); exit code 0.
[[noreturn]] void DoorUserHungUp();
