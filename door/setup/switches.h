// Command-line switches /B, /D, /L and /N.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

void DoorParseSwitches();

// A node number as a drop file or the local log-in names it, for the door's 8-bit node
// field: 0 to 255 (0 becomes 1 once the drop file is read). A number beyond that would
// silently be another node (its socket, its DORINFO file, its status line): the door stops
// instead, with a message and exit code 1.
uint8_t NodeNumberOrStop(int32_t number);

// The last /N switch of the command line, read before the switches are applied.
struct NodeSwitch {
    bool given = false;
    // 1 to 255; 0 when the value names no node the door serves (0, above 255, not a
    // number): /N then stops the door, as 0 would read DORINFO0.DEF, node 10's file.
    uint8_t node = 0;
    // The value as messages name it: the number, or the text as given when it is none.
    Text shown;
};
NodeSwitch LastNodeSwitch();

// The command line holds a /N switch (a drop file that names the node gives way to it).
bool NodeSwitchGiven();
