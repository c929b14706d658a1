// The door configuration file, lines 1 to 4.
#pragma once

void DoorReadConfig();
