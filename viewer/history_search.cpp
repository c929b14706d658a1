/*
 * Turns the date of a record, or a date asked for, into one comparable number and searches a
 * file's records for the first one at or past it. The flag binkd selects the layout in each key
 * function, and both sides of a comparison must use the same one: the two kinds of key are on
 * different scales.
 */
#include "viewer/history_search.h"

#include "viewer/binkd_record.h"
#include "viewer/history_record.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;
constexpr std::size_t kBinkdStartOffset = 24;
// The larger of the two layouts, so one buffer serves both.
constexpr std::size_t kLargestRecord = kBinkdRecordSize;

uint16_t Word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t StartStamp(const uint8_t* binkd_record) {
    const uint8_t* start = binkd_record + kBinkdStartOffset;
    return static_cast<uint32_t>(start[0]) | static_cast<uint32_t>(start[1]) << 8 |
           static_cast<uint32_t>(start[2]) << 16 | static_cast<uint32_t>(start[3]) << 24;
}

}  // namespace

DayKey FixedLayoutDayKey(uint16_t year, uint16_t month, uint16_t day) {
    // Month and day have 16 bits each, so even 65535 does not spill into its neighbour, and
    // comparing keys compares year, then month, then day.
    return DayKey{year} << 32 | DayKey{month} << 16 | day;
}

DayKey RecordDayKey(const uint8_t* record, bool binkd) {
    // The division drops the time of day: stamps 86400 to 172799 all give day 1.
    if (binkd) return StartStamp(record) / kSecondsPerDay;
    return FixedLayoutDayKey(Word(record), Word(record + 2), Word(record + 4));
}

uint16_t RecordYear(const uint8_t* record, bool binkd) {
    return binkd ? WallClockOf(StartStamp(record)).Year : Word(record);
}

bool DateDayKey(uint16_t year, uint16_t month, uint16_t day, bool binkd, DayKey& key) {
    if (!binkd) {
        key = FixedLayoutDayKey(year, month, day);
        return true;
    }
    uint32_t stamp = 0;
    if (!StampOf(WallClock{year, month, day, 0, 0, 0}, stamp)) return false;
    key = stamp / kSecondsPerDay;
    return true;
}

uint64_t FirstRecordOnOrAfter(RecordFile& file, bool binkd, uint64_t first, uint64_t count,
                              DayKey key) {
    uint8_t record[kLargestRecord];
    uint64_t low = first, high = count;  // the answer lies in [low, high]
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        // A failed read takes the other branch and lowers high, so the search moves towards
        // records that can be read.
        if (file.ReadAt(middle, record) && RecordDayKey(record, binkd) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}
