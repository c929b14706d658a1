// Pipe-coded output to both sides (the caller and the local screen); what a door calls is
// in quorbel/pipe_writer.h.
#pragma once

#include <cstdint>

#include "quorbel/pipe_writer.h"

// Line ends after which the page pause (DoorState.PauseHook) falls: LineCount runs 1..24,
// then back to 1.
constexpr uint16_t kPauseAtLineCount = 24;
