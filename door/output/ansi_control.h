// Colour and cursor control on both screens; what a door calls is in quorbel/ansi_control.h.
#pragma once

#include <cstdint>

#include "quorbel/ansi_control.h"

// The foreground sequence DoorSetFore sends for a colour 0-15 over a background 0-7.
ControlSequence ForegroundSequence(uint8_t fore, uint8_t back);
// The sequence DoorSetBack sends for a background 0-7.
ControlSequence BackgroundSequence(uint8_t back);
