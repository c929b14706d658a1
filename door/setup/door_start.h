// Load-time defaults and the door start-up; what a door calls is in quorbel/door_start.h.
#pragma once

#include "quorbel/door_start.h"

void DoorReadDropFile();
