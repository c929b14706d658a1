// Command-line switches /B, /D, /L and /N.
#pragma once

void DoorParseSwitches();

// The command line holds a /N switch (a drop file that names the node gives way to it).
bool NodeSwitchGiven();
