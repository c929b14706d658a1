/*
 * Checks the conversion between raw history bytes and HistoryRecord, first by decoding bytes laid
 * down by hand, then by encoding records and looking at the result. The layout is ten words from
 * byte 0, a length byte and 30 characters at 20, a length byte and 38 characters at 51, the
 * connect seconds at 90, two signed amounts at 92 and 96, and two reserved bytes at 100. Decoding
 * is held to literal offsets, so a layout error shared by both directions would not slip through
 * the round trip.
 */
#include "viewer/history_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = uint8_t[kHistoryRecordSize];

// Stores a text as the record does: one length byte, then the characters without a closing zero.
// No bounds are checked, so the caller must keep the text within its field; "Nord" at 20 puts 4
// there and fills bytes 21 to 24.
void PutText(Bytes& bytes, std::size_t offset, const char* text) {
    bytes[offset] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(bytes + offset + 1, text, std::strlen(text));
}

TEST(HistoryRecordTest, DecodesEveryFieldAtItsOffsetLittleEndian) {
    Bytes bytes = {};
    // Both bytes of a word are equal, so this loop proves the offsets but not the byte order; the
    // unequal bytes at 90 to 95 do that.
    for (std::size_t i = 0; i < 10; ++i) {  // Year .. Point: 0x0101, 0x0202, ...
        bytes[2 * i] = static_cast<uint8_t>(i + 1);
        bytes[2 * i + 1] = static_cast<uint8_t>(i + 1);
    }
    PutText(bytes, 20, "Nord");
    PutText(bytes, 51, "Kiel");
    bytes[90] = 0x34, bytes[91] = 0x12;
    bytes[92] = 0x78, bytes[93] = 0x56, bytes[94] = 0x34, bytes[95] = 0x12;
    bytes[96] = 0xFF, bytes[97] = 0xFF, bytes[98] = 0xFF, bytes[99] = 0xFF;
    // Nonzero bytes right behind Sent: an amount read too far on would pick them up and no longer
    // be -1.
    bytes[100] = 0xAA, bytes[101] = 0xBB;

    HistoryRecord r = DecodeHistoryRecord(bytes);
    const uint16_t words[] = {r.Year,   r.Month, r.Day, r.Hour, r.Minute,
                              r.Second, r.Zone,  r.Net, r.Node, r.Point};
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(words[i], 0x0101 * (i + 1)) << "field " << i;
    EXPECT_EQ(r.SystemName, "Nord");
    EXPECT_EQ(r.Location, "Kiel");
    EXPECT_EQ(r.ConnectSeconds, 0x1234);
    EXPECT_EQ(r.Received, 0x12345678);
    EXPECT_EQ(r.Sent, -1);
}

TEST(HistoryRecordTest, NumbersAreUnsigned16AndSigned32) {
    Bytes bytes = {};
    bytes[0] = 0xFF, bytes[1] = 0xFF;  // Year 65535
    bytes[95] = 0x80;                  // Received 2^31: negative
    HistoryRecord r = DecodeHistoryRecord(bytes);
    EXPECT_EQ(r.Year, 65535);
    EXPECT_EQ(r.Received, INT32_MIN);
}

TEST(HistoryRecordTest, TextsTakeOnlyTheirLengthAndNeverLeaveTheirField) {
    // Fields full of letters; the length bytes decide how many belong to the text, and a
    // length above the field gives the field's full capacity, never the bytes behind it.
    const struct {
        uint8_t name_length, location_length;
        std::size_t name_shown, location_shown;
    } cases[] = {
        {0, 0, 0, 0}, {3, 2, 3, 2}, {30, 38, 30, 38}, {31, 39, 30, 38}, {255, 255, 30, 38}};
    for (const auto& c : cases) {
        Bytes bytes = {};
        // A 31st character of SystemName would be byte 51, the length of Location, and a 39th of
        // Location would be the first X.
        std::memset(bytes + 21, 'N', 30);
        std::memset(bytes + 52, 'L', 38);
        std::memset(bytes + 90, 'X', 12);  // what follows Location must never show
        bytes[20] = c.name_length;
        bytes[51] = c.location_length;
        HistoryRecord r = DecodeHistoryRecord(bytes);
        EXPECT_EQ(r.SystemName.str(), std::string(c.name_shown, 'N')) << int{c.name_length};
        EXPECT_EQ(r.Location.str(), std::string(c.location_shown, 'L')) << int{c.location_length};
    }
}

TEST(HistoryRecordTest, EncodeThenDecodeGivesTheSameRecord) {
    HistoryRecord r;
    r.Year = 1997, r.Month = 9, r.Day = 8, r.Hour = 23, r.Minute = 59, r.Second = 58;
    r.Zone = 4, r.Net = 65535, r.Node = 0, r.Point = 12;
    r.SystemName = "Caf\x82 Fido |12";
    r.Location = Text(std::string(38, 'L'));
    r.ConnectSeconds = 65535;
    r.Received = INT32_MIN;
    r.Sent = INT32_MAX;
    Bytes bytes;
    // A filler other than 0, so that a byte the encoder leaves unwritten fails the zero checks at
    // the end.
    std::memset(bytes, 0xEE, sizeof bytes);
    EncodeHistoryRecord(r, bytes);
    HistoryRecord back = DecodeHistoryRecord(bytes);
    EXPECT_EQ(back.Year, r.Year);
    EXPECT_EQ(back.Second, r.Second);
    EXPECT_EQ(back.Net, r.Net);
    EXPECT_EQ(back.Point, r.Point);
    EXPECT_EQ(back.SystemName, r.SystemName);
    EXPECT_EQ(back.Location, r.Location);
    EXPECT_EQ(back.ConnectSeconds, r.ConnectSeconds);
    EXPECT_EQ(back.Received, r.Received);
    EXPECT_EQ(back.Sent, r.Sent);
    EXPECT_EQ(bytes[20], 13);
    EXPECT_EQ(bytes[21 + 13], 0);  // unused text bytes and Reserved are written as 0
    EXPECT_EQ(bytes[100], 0);
    EXPECT_EQ(bytes[101], 0);
}

TEST(HistoryRecordTest, EncodingCutsTextsToTheirFields) {
    HistoryRecord r;
    r.SystemName = Text(std::string(40, 'N'));
    r.Location = Text(std::string(50, 'L'));
    Bytes bytes;
    EncodeHistoryRecord(r, bytes);
    EXPECT_EQ(bytes[20], 30);
    EXPECT_EQ(bytes[51], 38);
    EXPECT_EQ(bytes[90], 0);  // ConnectSeconds untouched by the location
}

}  // namespace
