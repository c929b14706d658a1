// STUB: to be replaced.
#include "door/setup/door_start.h"

void DoorDefaults() {}
void DoorStart() {}
void DoorReadDropFile() {}
