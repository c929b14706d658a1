// The statistics screen: the last 30 days of both history files, drawn as a bar chart of
// bytes a day, the busiest links and the totals; a plain table for a caller without ANSI.
#pragma once

#include <cstdint>

#include "quorbel/text.h"

void ShowStatistics();

// An amount of bytes in at most five characters: bytes below 1024, else one decimal below
// 100 of its unit and none from 100 on: "1023", "1.0K", "12.3M", "512G" (K = 1024 bytes).
Text HumanBytes(uint64_t bytes);
