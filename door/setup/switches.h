// Command-line switches /B, /D, /L and /N.
#pragma once

#include <cstdint>

void DoorParseSwitches();

// The command line holds a /N switch (a drop file that names the node gives way to it).
bool NodeSwitchGiven();
// The node the last /N switch gives, before the switches are applied; 0 without one.
uint8_t NodeSwitchValue();
