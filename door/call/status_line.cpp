// STUB: to be replaced.
#include "door/call/status_line.h"

void ElapsedTime(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t& hours,
                 int16_t& minutes, int16_t& seconds) {
    hours = minutes = seconds = 0;
}
uint16_t DoorMinutesUsed() { return 0; }
int16_t DoorMinutesLeft() { return 0; }
void MarkActivity() {}
int32_t IdleSeconds() { return 0; }
void DoorCheckIdle() {}
void DoorStatusLine() {}
void StatusWrite(uint8_t, uint8_t, const Text&, uint8_t, uint8_t) {}
void NormalCursor() {}
