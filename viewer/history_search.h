// Finding a date in a history file without reading it through: records are appended in time
// order, so a binary search over record numbers finds the first session of a day.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorbel/dos_file.h"

// A day as a number that grows with the date, in one layout's terms: year, month and day
// of the 102-byte records side by side; the day since 1970 of a binkd session's start.
using DayKey = uint64_t;

DayKey FixedLayoutDayKey(uint16_t year, uint16_t month, uint16_t day);
// The key of a record's day, from its bytes (binkd: a 116-byte record, else 102 bytes).
DayKey RecordDayKey(const uint8_t* record, bool binkd);
// The year of a record's day.
uint16_t RecordYear(const uint8_t* record, bool binkd);
// The key of a calendar date in a layout; false when binkd's stamps hold no such day.
bool DateDayKey(uint16_t year, uint16_t month, uint16_t day, bool binkd, DayKey& key);

// The first record from first to count - 1 whose day is on or after key; count when there is
// none. Where the stamps are out of order (a clock set back) the search still ends, after at
// most 64 reads, at a record whose neighbours lie on either side of the key; a record the
// file no longer holds counts as after every day.
uint64_t FirstRecordOnOrAfter(RecordFile& file, bool binkd, uint64_t first, uint64_t count,
                              DayKey key);
