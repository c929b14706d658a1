// Small text functions shared by the door and the application. Only ASCII letters and
// the blank (20h) are treated specially.
#pragma once

#include <cstdint>

#include "platform/pc/text.h"

// The text before the first delimiter; source loses that text and the delimiter.
// Without a delimiter: the whole source, which becomes empty.
Text SplitAt(char delimiter, Text& source);
Text TrimLeft(Text text);
Text TrimRight(Text text);
Text Trim(Text text);
// Length minus 3 for every bar, modulo 256.
uint8_t VisibleLength(const Text& text);
// Leading blanks that centre the text (pipe codes allowed) on an 80-column line.
Text CenterText(const Text& text);
Text UpperCase(Text text);
Text LowerCase(Text text);
// Decimal text of a number; the result also stays in DoorState.NumberText.
Text IntToText(int16_t value);
Text IntToText(uint16_t value);
Text IntToText(int32_t value);
