// The sysop chat. Alt-C at the local keyboard starts it during any key wait of the door.
#pragma once

#include "quorbel/export.h"

// A chat between the sysop and the caller until the sysop presses Alt-C or ESC again; what
// either types is shown on both screens. The door's screen is drawn again afterwards by
// the key wait that started it.
QUORBEL_DOOR_API void DoorChat();
