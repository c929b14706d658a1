// Small text functions for the door and the application. Only ASCII letters and the blank
// (20h) are treated specially.
#pragma once

#include <cstdint>

#include "quorbel/export.h"
#include "quorbel/text.h"

// The text before the first delimiter; source loses that text and the delimiter.
// Without a delimiter: the whole source, which becomes empty.
QUORBEL_DOOR_API Text SplitAt(char delimiter, Text& source);
// The text without its leading blanks, its trailing blanks, or both.
QUORBEL_DOOR_API Text TrimLeft(Text text);
QUORBEL_DOOR_API Text TrimRight(Text text);
QUORBEL_DOOR_API Text Trim(Text text);
// The columns a pipe-coded text takes: its length minus 3 for every bar, modulo 256.
QUORBEL_DOOR_API uint8_t VisibleLength(const Text& text);
// Leading blanks that centre the text (pipe codes allowed) on an 80-column line.
QUORBEL_DOOR_API Text CenterText(const Text& text);
// The text with its ASCII letters in capitals, or in small letters.
QUORBEL_DOOR_API Text UpperCase(Text text);
QUORBEL_DOOR_API Text LowerCase(Text text);
// Decimal text of a number; the result also stays in DoorState.NumberText.
QUORBEL_DOOR_API Text IntToText(int16_t value);
QUORBEL_DOOR_API Text IntToText(uint16_t value);
QUORBEL_DOOR_API Text IntToText(int32_t value);
