/*
 * Checks the one-line text form of a history record in both directions. A line holds a date, a
 * start time and an address in that order, then optional key=value fields; parsing fills a record
 * or returns false with a reason, and formatting writes a line that parses back to the same
 * values. Quoted texts carry unprintable bytes as hex escapes, and the reasons quote bad input in
 * the same way, so neither output contains a raw control byte.
 */
#include "viewer/history_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryTextTest, ReadsTheDocumentedForm) {
    HistoryRecord r;
    std::string error;
    ASSERT_TRUE(
        ParseHistoryLine("1997-09-08 09:05:03 2:280/1027.4 secs=125 rcvd=10234 sent=-554 "
                         "name=\"The \\\"Byte\\\" Barn |12\" loc=\"L\\x81beck\\\\DE\"",
                         r, error))
        << error;
    EXPECT_EQ(r.Year, 1997);
    EXPECT_EQ(r.Month, 9);
    EXPECT_EQ(r.Day, 8);
    EXPECT_EQ(r.Hour, 9);
    EXPECT_EQ(r.Minute, 5);
    EXPECT_EQ(r.Second, 3);
    EXPECT_EQ(r.Zone, 2);
    EXPECT_EQ(r.Net, 280);
    EXPECT_EQ(r.Node, 1027);
    EXPECT_EQ(r.Point, 4);
    EXPECT_EQ(r.ConnectSeconds, 125);
    EXPECT_EQ(r.Received, 10234);
    EXPECT_EQ(r.Sent, -554);
    EXPECT_EQ(r.SystemName, "The \"Byte\" Barn |12");
    // The literal is split because a C++ hex escape takes every hex digit that follows: in one
    // piece, the b, e and c of "beck" would join \x81.
    EXPECT_EQ(r.Location,
              "L\x81"
              "beck\\DE");
}

// Numbers need no leading zeros, blanks and tabs may surround and separate the parts, and a text
// without blanks needs no quotes. The year 97 is kept as written and gets no century.
TEST(HistoryTextTest, OptionalPartsDefaultToZeroAndEmpty) {
    HistoryRecord r;
    std::string error;
    ASSERT_TRUE(ParseHistoryLine("  97-9-8\t9:5:3  1:2/3   loc=Kiel  ", r, error)) << error;
    EXPECT_EQ(r.Year, 97);
    EXPECT_EQ(r.Point, 0);
    EXPECT_EQ(r.ConnectSeconds, 0);
    EXPECT_EQ(r.SystemName, "");
    EXPECT_EQ(r.Location, "Kiel");
}

TEST(HistoryTextTest, EveryRecordSurvivesFormatAndParse) {
    HistoryRecord r;
    // Month 0 and minute 65535 are no real date or time, yet they must survive: the text form
    // keeps whatever the 16-bit fields hold and does not check the calendar.
    r.Year = 65535, r.Month = 0, r.Day = 31, r.Hour = 0, r.Minute = 65535, r.Second = 7;
    r.Zone = 1, r.Net = 0, r.Node = 65535, r.Point = 0;
    std::string all_bytes;
    // Thirty bytes from 15 to 247 in steps of 8 fill the name field completely and include control
    // bytes, 127 and bytes above it.
    for (int c = 1; c < 31; ++c) all_bytes.push_back(static_cast<char>(c * 8 + 7));
    r.SystemName = Text(all_bytes);
    // The explicit length carries the string past the zero in its middle, where it would otherwise
    // stop after four characters; the eighth byte is the literal's own closing zero.
    r.Location = Text(std::string("\"\\ |\x00\x7F\xFF", 8));
    r.ConnectSeconds = 65535;
    r.Received = INT32_MIN;
    r.Sent = INT32_MAX;
    std::string line = FormatHistoryLine(r);
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;  // plain printable text
    HistoryRecord back;
    std::string error;
    ASSERT_TRUE(ParseHistoryLine(line, back, error)) << error << "\n" << line;
    // Comparing the two lines covers the numeric fields in one step, since each of them is part of
    // the text.
    EXPECT_EQ(FormatHistoryLine(back), line);
    EXPECT_EQ(back.SystemName, r.SystemName);
    EXPECT_EQ(back.Location, r.Location);
}

// Several cases sit one step beyond a limit: 65536 for secs, 2147483648 for rcvd, 31 characters
// for name and 39 for loc. A hex escape needs both digits, and a plus sign is refused even where
// negative amounts are allowed.
TEST(HistoryTextTest, BadLinesAreRejectedWithAReason) {
    const struct {
        const char* line;
        const char* reason;  // a piece of the message
    } cases[] = {
        {"", "expected a date"},
        {"1997/09/08 09:05:03 2:280/1", "expected a date"},
        {"1997-09-08 09:05 2:280/1", "expected a start time"},
        {"1997-09-08 09:05:03 2:280", "expected an address"},
        {"1997-09-08 09:05:03 2:280/1.x", "expected an address"},
        {"1997-09-08 09:05:03 2:70000/1", "expected an address"},
        {"1997-09-08 09:05:03 -2:280/1", "expected an address"},
        {"1997-09-08 09:05:03 2:280/1 secs=65536", "secs must be"},
        {"1997-09-08 09:05:03 2:280/1 rcvd=2147483648", "rcvd must be"},
        {"1997-09-08 09:05:03 2:280/1 sent=+5", "sent must be"},
        {"1997-09-08 09:05:03 2:280/1 name=\"abc", "no closing quote"},
        {"1997-09-08 09:05:03 2:280/1 name=\"a\"b", "blank must follow"},
        {"1997-09-08 09:05:03 2:280/1 name=\"a\\q\"", "unknown escape"},
        {"1997-09-08 09:05:03 2:280/1 name=\"a\\x4\"", "unknown escape"},
        {"1997-09-08 09:05:03 2:280/1 name=a\"b", "must be quoted"},
        {"1997-09-08 09:05:03 2:280/1 name=\"1234567890123456789012345678901\"", "at most 30"},
        {"1997-09-08 09:05:03 2:280/1 loc=\"123456789012345678901234567890123456789\"",
         "at most 38"},
        {"1997-09-08 09:05:03 2:280/1 size=5", "unknown field"},
        {"1997-09-08 09:05:03 2:280/1 secs=1 secs=2", "given twice"},
        {"1997-09-08 09:05:03 2:280/1 stray", "expected a field"},
        {"1997-09-08 09:05:03 2:280/1 name=\"tab\there\"", "control character"},
    };
    for (const auto& c : cases) {
        HistoryRecord r;
        std::string error;
        EXPECT_FALSE(ParseHistoryLine(c.line, r, error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
    }
}

// An empty line is an error to ParseHistoryLine, so a reader of whole files has to ask this
// function first and skip such lines.
TEST(HistoryTextTest, CommentsAndBlankLinesHoldNoRecord) {
    EXPECT_TRUE(IsHistoryTextComment(""));
    EXPECT_TRUE(IsHistoryTextComment("   \t"));
    EXPECT_TRUE(IsHistoryTextComment("  # a note"));
    EXPECT_FALSE(IsHistoryTextComment("1997-09-08 09:05:03 2:280/1"));
}

// What a bad line quotes in its message is written as print writes a text: no control
// byte of the input (an escape that retitles or clears a terminal) is passed on.
TEST(HistoryTextTest, ReasonsQuoteControlBytesAsHex) {
    const struct {
        const char* line;
        const char* quoted;
    } cases[] = {
        {"\x1B]0;owned\x07 09:05:03 2:280/1", "\"\\x1B]0;owned\\x07\""},
        {"1997-09-08 \x1B[2J 2:280/1", "\"\\x1B[2J\""},
        {"1997-09-08 09:05:03 2:280/1\x9B", "\"2:280/1\\x9B\""},
        {"1997-09-08 09:05:03 2:280/1 \x1B[H=1", "\"\\x1B[H\""},
        {"1997-09-08 09:05:03 2:280/1 secs=\x1B[5m", "\"\\x1B[5m\""},
        {"1997-09-08 09:05:03 2:280/1 name=a\\\x1B"
         "c",
         "\"a\\\\\\x1Bc\""},
    };
    for (const auto& c : cases) {
        HistoryRecord r;
        std::string error;
        EXPECT_FALSE(ParseHistoryLine(c.line, r, error)) << c.line;
        EXPECT_NE(error.find(c.quoted), std::string::npos) << error;
        // Scans the whole message, not just the quoted piece, so a raw byte passed on anywhere
        // else in it fails as well.
        for (const char ch : error) {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << error;
        }
    }
}

}  // namespace
