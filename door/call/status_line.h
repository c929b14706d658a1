// Time accounting, the inactivity limit and the status line on row 25.
#pragma once

#include <cstdint>

#include "quorbel/status_line.h"
#include "quorbel/text.h"

void ElapsedTime(int32_t now_hour, int32_t now_minute, int32_t now_second, int32_t start_hour,
                 int32_t start_minute, int32_t start_second, int16_t& hours, int16_t& minutes,
                 int16_t& seconds);
void MarkActivity();
int32_t IdleSeconds();
void DoorCheckIdle();
void StatusWrite(uint8_t column, uint8_t row, const Text& text, uint8_t fore, uint8_t back);
void NormalCursor();
