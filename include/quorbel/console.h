// The sysop's screen as the door sees it: 80 columns by 25 rows, row 25 the status line's.
#pragma once

#include <cstdint>

#include "quorbel/export.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// The cursor's column and row on the local screen, from 1, inside the door's window (rows
// 1 to 24 while the status line is on). The caller's cursor stands at the same place.
QUORBEL_DOOR_API int ConsoleColumn();
QUORBEL_DOOR_API int ConsoleRow();
// Waits ms milliseconds; keys typed meanwhile wait in the key buffer.
QUORBEL_DOOR_API void ConsoleDelay(uint32_t ms);
