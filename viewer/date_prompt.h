// Asking the caller for a date, in the order the listing shows dates in.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorbel/text.h"

struct TypedDate {
    uint16_t Year = 0, Month = 0, Day = 0;
    bool ShortYear = false;  // typed with one or two digits (the century left open)
};

// The three parts in the configured date order: "D/M/Y" for D, "M/D/Y" for M, "Y/D/M" for Y
// and "Y/M/D" for O and for any order the listing does not know.
const char* DateOrderPattern();
// A date written in that order, "17/12/2026" for D.
Text DateInOrder(int32_t year, uint16_t month, uint16_t day);
// Three numbers in that order, separated by "/", ".", "-" or blanks; false unless it is a
// date of the calendar (year 0 to 65535).
bool ParseTypedDate(std::string_view typed, TypedDate& date);
// A short year in the century of a reference year (the newest session's), the latest such
// year not after it; a reference year below 100 leaves the year as typed.
uint16_t FullYear(const TypedDate& date, uint16_t reference_year);
// Asks on the prompt row: the date typed up to ENTER. False when the caller typed nothing,
// pressed ESC or typed no date.
bool AskDate(TypedDate& date);
