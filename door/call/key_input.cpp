// STUB: to be replaced.
#include "door/call/key_input.h"

uint8_t DoorGetKey() { return 0; }
bool DoorKeyWaiting() { return true; }
bool DoorReadRemote(uint8_t&) { return false; }
