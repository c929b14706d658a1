// Command-line switches /B, /D, /L and /N.
#pragma once

void DoorParseSwitches();
