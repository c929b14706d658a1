// The page pause: after 23 lines written with DoorState.PauseEnabled at 1 the door waits for
// a key under a prompt (DoorState.PausePrompt, or the kit's own when that is empty).
#pragma once

#include "quorbel/export.h"

// Shows the prompt, waits for a key other than a line feed, erases the prompt and puts the
// colours back; the line count starts again.
QUORBEL_DOOR_API void DoorPause();
