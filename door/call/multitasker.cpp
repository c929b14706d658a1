// STUB: to be replaced.
#include "door/call/multitasker.h"

bool DesqviewPresent() { return false; }
bool WindowsEnhancedMode() { return false; }
uint8_t DosVersion() { return 7; }
void GiveTimeSlice() {}
