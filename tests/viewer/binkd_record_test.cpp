/*
 * Checks how a raw binkd session record becomes a BinkdRecord and goes back to bytes, how its
 * stamps convert to and from calendar time, and how ListedSession turns it into a HistoryRecord
 * for display. The byte buffers are built by hand at literal offsets, so a field that moves or
 * changes width fails here. Limits get most of the attention: unterminated texts, the ends of the
 * 32-bit stamp range, and connect times too long for 16 bits.
 */
#include "viewer/binkd_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = uint8_t[kBinkdRecordSize];

// Shifting puts the low byte first whatever the host's byte order: 1234 is stored as D2 04 00 00.
void PutLong(Bytes& bytes, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// 2026-12-17 08:24:21 as binkd stamps it (the mailer's wall clock counted as UTC).
constexpr uint32_t kStamp = 1797495861;

TEST(BinkdRecordTest, DecodesEveryFieldAtItsOffsetLittleEndian) {
    Bytes bytes = {};
    // Gives the four address words 0x0101 to 0x0104. All differ, so exchanged fields show, and the
    // last three also expose swapped bytes.
    for (std::size_t i = 0; i < 4; ++i)
        bytes[2 * i] = static_cast<uint8_t>(i + 1), bytes[2 * i + 1] = 1;
    // Copied without a NUL; the zeroed buffer supplies the end of the text.
    std::memcpy(bytes + 8, "fidonet", 7);
    PutLong(bytes, 24, kStamp);
    PutLong(bytes, 28, kStamp + 75);
    std::memcpy(bytes + 32, "Node Beta", 9);
    std::memcpy(bytes + 64, "Betatown", 8);
    // The top bit is set, so a signed or narrowed read would show.
    PutLong(bytes, 104, 0x89ABCDEF);
    PutLong(bytes, 108, 1234);
    PutLong(bytes, 112, 7);

    const BinkdRecord r = DecodeBinkdRecord(bytes);
    EXPECT_EQ(r.Zone, 0x0101);
    EXPECT_EQ(r.Net, 0x0102);
    EXPECT_EQ(r.Node, 0x0103);
    EXPECT_EQ(r.Point, 0x0104);
    EXPECT_EQ(r.Domain, "fidonet");
    EXPECT_EQ(r.SessionStart, kStamp);
    EXPECT_EQ(r.SessionEnd, kStamp + 75);
    EXPECT_EQ(r.SystemName, "Node Beta");
    EXPECT_EQ(r.Location, "Betatown");
    EXPECT_EQ(r.Received, 0x89ABCDEFu);
    EXPECT_EQ(r.Sent, 1234u);
    EXPECT_EQ(r.Cost, 7u);

    // Left uninitialised on purpose of the comparison below, which spans the whole record: the
    // encoder has to write every byte, including the zeros after each text.
    Bytes again;
    EncodeBinkdRecord(r, again);
    EXPECT_EQ(std::memcmp(again, bytes, sizeof bytes), 0);
}

// Texts end at their first NUL; a field with none ends at its width and never reaches the
// next field.
TEST(BinkdRecordTest, TextsEndAtTheirFirstNulOrTheirField) {
    Bytes bytes;
    // No byte is NUL, and each text field gets its own letter, so reading past a field's width
    // would bring in a foreign letter.
    std::memset(bytes, 'X', sizeof bytes);
    std::memset(bytes + 8, 'D', 16);
    std::memset(bytes + 32, 'N', 32);
    std::memset(bytes + 64, 'L', 40);
    BinkdRecord r = DecodeBinkdRecord(bytes);
    EXPECT_EQ(r.Domain.str(), std::string(16, 'D'));
    EXPECT_EQ(r.SystemName.str(), std::string(32, 'N'));
    EXPECT_EQ(r.Location.str(), std::string(40, 'L'));

    bytes[8] = 0;
    bytes[32 + 3] = 0;
    // This is the last byte of the 40-byte field, leaving 39 letters.
    bytes[64 + 39] = 0;
    r = DecodeBinkdRecord(bytes);
    EXPECT_EQ(r.Domain, "");
    EXPECT_EQ(r.SystemName, "NNN");
    EXPECT_EQ(r.Location.str(), std::string(39, 'L'));
}

TEST(BinkdRecordTest, StampsAreReadAsUtcWallClock) {
    const struct {
        uint32_t stamp;
        WallClock wall;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {kStamp, {2026, 12, 17, 8, 24, 21}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {UINT32_MAX, {2106, 2, 7, 6, 28, 15}},
    };
    // This zone is five and a half hours east of UTC, so a conversion through local time would
    // turn stamp 0 into 05:30.
    setenv("TZ", "XST-5:30", 1);  // the door's own zone plays no part
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        const WallClock w = WallClockOf(c.stamp);
        EXPECT_EQ(w.Year, c.wall.Year);
        EXPECT_EQ(w.Month, c.wall.Month);
        EXPECT_EQ(w.Day, c.wall.Day);
        EXPECT_EQ(w.Hour, c.wall.Hour);
        EXPECT_EQ(w.Minute, c.wall.Minute);
        EXPECT_EQ(w.Second, c.wall.Second);
        // Starts at a value no row uses, so even the row for stamp 0 proves that StampOf wrote its
        // result.
        uint32_t back = 1;
        ASSERT_TRUE(StampOf(c.wall, back));
        EXPECT_EQ(back, c.stamp);
    }
    unsetenv("TZ");
    uint32_t stamp = 0;
    // The first two lie one second outside the range on either side; 06:28:16 would wrap to stamp
    // 0. The others name dates or times that do not exist, such as 29 February 2026.
    for (const WallClock& bad :
         {WallClock{1969, 12, 31, 23, 59, 59}, WallClock{2106, 2, 7, 6, 28, 16},
          WallClock{2026, 2, 29, 0, 0, 0}, WallClock{2026, 13, 1, 0, 0, 0},
          WallClock{2026, 1, 1, 24, 0, 0}, WallClock{2026, 1, 1, 0, 60, 0}}) {
        EXPECT_FALSE(StampOf(bad, stamp)) << bad.Year << "-" << bad.Month << "-" << bad.Day;
    }
}

TEST(BinkdRecordTest, ListedSessionCutsTextsAndClampsTheConnectTime) {
    BinkdRecord r;
    r.Zone = 2, r.Net = 5020, r.Node = 2, r.Point = 7;
    r.SessionStart = kStamp;
    // Both texts are one character longer than the list keeps, 30 for the name and 38 for the
    // location.
    r.SystemName = Text(std::string(31, 'N'));
    r.Location = Text(std::string(39, 'L'));
    r.Received = 3000000000u;
    r.Sent = 12;
    const struct {
        uint32_t end;
        uint16_t shown;
    } cases[] = {
        {kStamp, 0},     {kStamp + 75, 75},  {kStamp + 65535, 65535}, {kStamp + 65536, 65535},
        {kStamp - 1, 0}, {UINT32_MAX, 65535}};
    for (const auto& c : cases) {
        r.SessionEnd = c.end;
        EXPECT_EQ(ListedSession(r).ConnectSeconds, c.shown) << c.end - kStamp;
    }
    // The date comes from SessionStart, so the end left by the loop's last row does not matter.
    const HistoryRecord shown = ListedSession(r);
    EXPECT_EQ(shown.Year, 2026);
    EXPECT_EQ(shown.Month, 12);
    EXPECT_EQ(shown.Day, 17);
    EXPECT_EQ(shown.Hour, 8);
    EXPECT_EQ(shown.Minute, 24);
    EXPECT_EQ(shown.Second, 21);
    EXPECT_EQ(shown.Zone, 2);
    EXPECT_EQ(shown.Net, 5020);
    EXPECT_EQ(shown.Node, 2);
    EXPECT_EQ(shown.Point, 7);
    EXPECT_EQ(shown.SystemName.str(), std::string(30, 'N'));
    EXPECT_EQ(shown.Location.str(), std::string(38, 'L'));
    // The value exceeds the signed 32-bit maximum, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(shown.Received), 3000000000u);
    EXPECT_EQ(shown.Sent, 12);
}

}  // namespace
