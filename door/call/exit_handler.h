// The door's exit procedure and the fatal stop.
#pragma once

#include "platform/pc/text.h"

void DoorExitHandler();
[[noreturn]] void DoorFatal(const Text& message);
