// The caller's time and the status line on row 25 of the sysop's screen (the door's name,
// the caller's, the node, the time left). The key waits keep both up to date: when the time
// is up or the caller has been idle too long the door ends by itself (exit code 0).
#pragma once

#include <cstdint>

#include "quorbel/export.h"

// Whole minutes since DoorStart.
QUORBEL_DOOR_API uint16_t DoorMinutesUsed();
// Minutes the caller has left: what the drop file granted minus the minutes used.
QUORBEL_DOOR_API int16_t DoorMinutesLeft();
// Draws the status line again (when DoorState.StatusLineOn is 1); ends the call when the
// time is up.
QUORBEL_DOOR_API void DoorStatusLine();
