/*
 * Follows a typed date on its way to a place in a history file. The text is parsed in the
 * configured order, a short year gets its century from a reference year, the date becomes a day
 * key, and a search over the record file finds where that day begins. The boolean passed to the
 * search and the key functions tells binkd's stamped records (true) from the fixed layout (false).
 */
#include "viewer/history_search.h"

#include "viewer/binkd_record.h"
#include "viewer/date_prompt.h"
#include "viewer_fixture.h"

namespace {

using HistorySearchTest = ViewerTest;

// Slash, dot, hyphen and blank separate alike; the order letter decides what each number means, so
// Y reads 2026/15/3 as 15 March. A year of one or two digits stays as typed and sets ShortYear.
// The date must exist in the calendar, and the year must fit 16 bits: 65536 is refused.
TEST_F(HistorySearchTest, ATypedDateFollowsTheDateOrder) {
    const struct {
        const char* order;
        const char* typed;
        bool ok;
        uint16_t year, month, day;
        bool short_year;
    } cases[] = {
        {"D", "15/3/2026", true, 2026, 3, 15, false},
        {"D", " 15.03.26 ", true, 26, 3, 15, true},
        {"D", "1-2-3", true, 3, 2, 1, true},
        {"M", "3/15/2026", true, 2026, 3, 15, false},
        {"Y", "2026/15/3", true, 2026, 3, 15, false},
        {"O", "2026 3 15", true, 2026, 3, 15, false},
        {"", "2026/3/15", true, 2026, 3, 15, false},
        {"d", "2026/3/15", true, 2026, 3, 15, false},  // no known order: year, month, day
        {"D", "29/2/2024", true, 2024, 2, 29, false},
        {"D", "29/2/2026", false, 0, 0, 0, false},
        {"D", "0/3/2026", false, 0, 0, 0, false},
        {"D", "15/13/2026", false, 0, 0, 0, false},
        {"D", "15/3", false, 0, 0, 0, false},
        {"D", "15/3/2026/1", false, 0, 0, 0, false},
        {"D", "153/2026", false, 0, 0, 0, false},
        {"D", "15/3/65536", false, 0, 0, 0, false},
        {"D", "15/3/123456", false, 0, 0, 0, false},
        {"D", "", false, 0, 0, 0, false},
        {"D", "//", false, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " \"" << c.typed << "\"");
        // The parser takes the order from the shared settings, not as an argument, so it has to be
        // set before the call.
        ViewerSettings.DateOrder = c.order;
        TypedDate date;
        ASSERT_EQ(ParseTypedDate(c.typed, date), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(date.Year, c.year);
        EXPECT_EQ(date.Month, c.month);
        EXPECT_EQ(date.Day, c.day);
        EXPECT_EQ(date.ShortYear, c.short_year);
    }
}

// A short year becomes the latest year with those two last digits that is not after the reference:
// against 2026, 26 gives 2026, but 27 would lie ahead and gives 1927. A reference of 97 leaves 97
// as it is.
TEST_F(HistorySearchTest, AShortYearTakesTheCenturyOfTheNewestSession) {
    const struct {
        uint16_t typed;
        bool short_year;
        uint16_t reference, year;
    } cases[] = {
        {26, true, 2026, 2026}, {25, true, 2026, 2025},    {27, true, 2026, 1927},
        {0, true, 2000, 2000},  {97, true, 97, 97},        {97, true, 1997, 1997},
        {26, false, 2026, 26},  {2026, false, 2026, 2026},
    };
    for (const auto& c : cases) {
        TypedDate date;
        date.Year = c.typed;
        date.ShortYear = c.short_year;
        EXPECT_EQ(FullYear(date, c.reference), c.year) << c.typed << " " << c.reference;
    }
}

// The search's answer: the first record whose day is not before the key, where the days
// are in order; where they are not, still a record whose neighbours lie on either side of
// the key.
TEST_F(HistorySearchTest, TheSearchLandsAtTheDayEvenWhereStampsAreOutOfOrder) {
    const struct {
        const char* what;
        std::vector<uint16_t> days;  // record 0 first, a header
    } cases[] = {
        {"in order", {0, 1, 2, 2, 2, 3, 5, 5, 8, 9}},
        {"a clock set back", {0, 3, 4, 5, 6, 1, 2, 3, 7, 8, 9}},
        {"backwards", {0, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"one record", {0, 4}},
        {"none", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HistoryRecord> records;
        for (uint16_t day : c.days) {
            // Only Day changes from record to record, so the stamps are ordered exactly as the
            // table lists them.
            HistoryRecord r = Connection(1);
            r.Day = day;
            records.push_back(r);
        }
        WriteHistory("h.his", records);
        RecordFile file;
        ASSERT_TRUE(file.OpenRead("h.his", kHistoryRecordSize));
        // The header is counted too, which makes this the index just past the last record. It is
        // the search's exclusive end and also its answer when no record qualifies; with the header
        // alone the range 1 to 1 is empty and the answer is 1.
        const uint64_t count = c.days.size();
        for (uint16_t day = 0; day <= 10; ++day) {
            const DayKey key = FixedLayoutDayKey(1997, 9, day);
            const uint64_t found = FirstRecordOnOrAfter(file, false, 1, count, key);
            ASSERT_GE(found, 1u);
            ASSERT_LE(found, count);
            // At either end one neighbour is missing: before record 1 lies only the header, and at
            // count there is no record. For the backwards file and day 5, only the answers 1 and
            // 10 can satisfy both checks.
            if (found > 1) {
                EXPECT_LT(c.days[found - 1], day) << "day " << day;
            }
            if (found < count) {
                EXPECT_GE(c.days[found], day) << "day " << day;
            }
        }
    }
    // A file cut short meanwhile: the records it lacks count as after every day.
    RecordFile file;
    // The header and five records take indexes 0 to 5, so 6 is the first one missing, although the
    // caller claims an end of 1000.
    WriteHistory("h.his", HeaderAnd(5));
    ASSERT_TRUE(file.OpenRead("h.his", kHistoryRecordSize));
    EXPECT_EQ(FirstRecordOnOrAfter(file, false, 1, 1000, FixedLayoutDayKey(1997, 9, 30)), 6u);
}

// binkd's days are those of the start stamps: the mailer's wall clock.
TEST_F(HistorySearchTest, BinkdDaysComeFromTheStartStamp) {
    uint32_t stamp = 0;
    ASSERT_TRUE(StampOf({2026, 3, 15, 23, 59, 59}, stamp));
    uint8_t raw[kBinkdRecordSize];
    BinkdRecord r;
    r.SessionStart = stamp;
    EncodeBinkdRecord(r, raw);
    DayKey day = 0;
    ASSERT_TRUE(DateDayKey(2026, 3, 15, true, day));
    EXPECT_EQ(RecordDayKey(raw, true), day);
    EXPECT_EQ(RecordYear(raw, true), 2026);
    // One second past 23:59:59 is midnight, and the key grows by exactly 1: day keys of this
    // layout are consecutive numbers.
    r.SessionStart = stamp + 1;
    EncodeBinkdRecord(r, raw);
    EXPECT_EQ(RecordDayKey(raw, true), day + 1);
    EXPECT_FALSE(DateDayKey(1969, 12, 31, true, day));
    // An unsigned 32-bit stamp runs out during 7 February 2106, so the 8th is the first day wholly
    // beyond it, as 1969 lies wholly before 0.
    EXPECT_FALSE(DateDayKey(2106, 2, 8, true, day));
}

}  // namespace
