// Command-line switches /B, /D, /L and /N.
#pragma once

#include <cstdint>

#include "door/call/node_switch.h"

void DoorParseSwitches();

// A node number as a drop file or the local log-in names it, for the door's 8-bit node
// field: 0 to 255 (0 becomes 1 once the drop file is read). A number beyond that would
// silently be another node (its socket, its DORINFO file, its status line): the door stops
// instead, with a message and exit code 1.
uint8_t NodeNumberOrStop(int32_t number);
