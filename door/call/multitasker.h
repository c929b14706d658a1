// Multitasker detection at load and the time-slice release.
#pragma once

#include <cstdint>

bool DesqviewPresent();
bool WindowsEnhancedMode();
uint8_t DosVersion();  // the DOS major version
void GiveTimeSlice();
