// Key input from the caller and the local keyboard, the carrier watch and the sysop keys.
#pragma once

#include <cstdint>

uint8_t DoorGetKey();
bool DoorKeyWaiting();
bool DoorReadRemote(uint8_t& ch);

// Local hot keys (PC scan codes).
constexpr uint8_t kScanAltC = 0x2E;
constexpr uint8_t kScanAltH = 0x23;
