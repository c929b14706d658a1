// STUB: to be replaced.
#include "door/setup/switches.h"

void DoorParseSwitches() {}
