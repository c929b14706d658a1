// Whole numbers read from text, as the kit reads every number (command line, drop files,
// pipe codes, ANSI parameters, typed lines).
#pragma once

#include <cstdint>
#include <string_view>

#include "quorbel/export.h"

// Leading blanks are skipped; then an optional + or -, and decimal digits or "$" and
// hexadecimal digits. Anything else (a trailing blank included), an empty text or a value
// outside the signed 32-bit range fails. On failure value is 0 and the result is false.
QUORBEL_DOOR_API bool ParseWholeNumber(std::string_view text, int32_t& value);

// The converted value, or 0 when the conversion fails. Narrower fields keep the low bits:
// static_cast<int16_t>(WholeNumber(t)) / static_cast<uint8_t>(...).
QUORBEL_DOOR_API int32_t WholeNumber(std::string_view text);
