// The door's exit procedure and the fatal stop.
#pragma once

#include "quorbel/text.h"

void DoorExitHandler();
[[noreturn]] void DoorFatal(const Text& message);
