/*
 * Checks the text helpers for splitting, trimming, measuring, centring, changing case and turning
 * numbers into text. The first four run as value-parameterised tests: a struct holds one input
 * with its expected results, and the suite runs its test body once for each listed case. Centring
 * builds on the visible length, so its expected blanks follow from the modulo 256 results in the
 * table before it. Only the number conversion touches shared state, which is why that test resets
 * the door state first.
 */
#include "quorbel/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "door/state/door_state.h"

namespace {

std::string Blanks(std::size_t n) {
    return std::string(n, ' ');
}

struct SplitCase {
    std::string source;
    std::string result;
    // What is left in the source afterwards: SplitAt changes its argument, taking out the returned
    // part and one delimiter. "a  b" gives "a" and leaves " b", second blank included; without a
    // delimiter the whole text is returned and the source ends up empty.
    std::string rest;
};

class SplitAtTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtTest, ReturnsTextBeforeFirstBlankAndKeepsTheRest) {
    const SplitCase& c = GetParam();
    Text source(c.source);
    // This call has to come before the check of source, which it shortens.
    EXPECT_EQ(SplitAt(' ', source).str(), c.result) << '"' << c.source << '"';
    EXPECT_EQ(source.str(), c.rest) << '"' << c.source << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtTest,
                         ::testing::Values(SplitCase{"John Q Public", "John", "Q Public"},
                                           SplitCase{"Single", "Single", ""},
                                           SplitCase{" x", "", "x"}, SplitCase{"a  b", "a", " b"},
                                           SplitCase{"", "", ""},
                                           SplitCase{"trailing ", "trailing", ""}));

TEST(SplitAt, OtherDelimiter) {
    Text source("COM1;19200;N");
    EXPECT_EQ(SplitAt(';', source), "COM1");
    EXPECT_EQ(source, "19200;N");
}

struct TrimCase {
    std::string text;
    std::string left, right, both;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesOnlyBlanks) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(TrimLeft(Text(c.text)).str(), c.left);
    EXPECT_EQ(TrimRight(Text(c.text)).str(), c.right);
    EXPECT_EQ(Trim(Text(c.text)).str(), c.both);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimTest,
                         ::testing::Values(TrimCase{"    ", "", "", ""}, TrimCase{"", "", "", ""},
                                           TrimCase{"  a b  ", "a b  ", "  a b", "a b"},
                                           // Tabs and other white space are not blanks.
                                           TrimCase{"\t x \t", "\t x \t", "\t x \t", "\t x \t"},
                                           TrimCase{" \xFF ", "\xFF ", " \xFF", "\xFF"}));

struct VisibleCase {
    std::string text;
    // The length less 3 for each bar, wrapped into 0 to 255. The bar counts whether or not a valid
    // code follows: "a|b" gives 3 - 3 = 0, and "|" gives 1 - 3 = -2, which wraps to 254.
    unsigned visible;
};

class VisibleLengthTest : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleLengthTest, SubtractsThreeForEveryBarModulo256) {
    const VisibleCase& c = GetParam();
    EXPECT_EQ(VisibleLength(Text(c.text)), c.visible) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleLengthTest,
    ::testing::Values(VisibleCase{"", 0}, VisibleCase{"|07", 0}, VisibleCase{"|", 254},
                      VisibleCase{"|07ab", 2}, VisibleCase{"|CRa", 1}, VisibleCase{"a|b", 0},
                      VisibleCase{"||", 252}, VisibleCase{"Hello", 5},
                      VisibleCase{"|09>> |15Paused Hit a Key |09<<", 22},
                      // 85 bars in a full text: 255 - 255 = 0; alone: 85 - 255.
                      VisibleCase{std::string(85, '|') + std::string(170, 'x'), 0},
                      VisibleCase{std::string(85, '|'), 86},
                      VisibleCase{std::string(255, 'a'), 255}));

struct CenterCase {
    std::string text;
    std::size_t blanks;  // leading blanks added
};

class CenterTextTest : public ::testing::TestWithParam<CenterCase> {};

TEST_P(CenterTextTest, PadsWithFortyMinusHalfTheVisibleLength) {
    const CenterCase& c = GetParam();
    // The cut mirrors the 255-character limit of Text: with 40 blanks before a full text, the last
    // 40 characters are lost. The half is rounded down, so "Hello" gets 40 - 5 / 2 = 38 blanks.
    std::string expected = (Blanks(c.blanks) + c.text).substr(0, 255);
    EXPECT_EQ(CenterText(Text(c.text)).str(), expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CenterTextTest,
    ::testing::Values(CenterCase{"", 40}, CenterCase{"Hello", 38},
                      CenterCase{std::string(79, 'x'), 1}, CenterCase{std::string(80, 'x'), 0},
                      CenterCase{std::string(81, 'x'), 0},
                      CenterCase{std::string(200, 'x'), 0},  // pad -60: no blanks
                      CenterCase{"|14Title", 38},            // visible 5, codes kept
                      CenterCase{"|", 0},                    // 254 / 2 = 127: pad -87
                      // A full text of visible length 0: 40 blanks, the result cut to 255.
                      CenterCase{std::string(85, '|') + std::string(170, 'x'), 40}));

TEST(CaseChange, TouchesOnlyAsciiLetters) {
    // The punctuation includes the ASCII neighbours of the letter ranges, ` and { here and @ and [
    // below, to catch a range that is off by one.
    EXPECT_EQ(UpperCase("abz AZ 09 {}`@"), "ABZ AZ 09 {}`@");
    EXPECT_EQ(UpperCase("\x84\x81x"), "\x84\x81X");
    // \x42 is "B", written as an escape because a plain B after \x8E would be read as another hex
    // digit of it.
    EXPECT_EQ(LowerCase("\x8E\x42"), "\x8E\x62");
    EXPECT_EQ(LowerCase("ABZ az [\\]@"), "abz az [\\]@");
    // All 128 bytes above ASCII must come through both conversions unchanged.
    std::string all;
    for (int b = 128; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(UpperCase(Text(all)).str(), all);
    EXPECT_EQ(LowerCase(Text(all)).str(), all);
}

TEST(IntToText, ThreeFormsGiveDecimalDigitsAndLeaveThemInNumberText) {
    ResetDoorState();
    // The braced types pick the overload: 65535 fits only the unsigned 16-bit form, not the signed
    // one.
    EXPECT_EQ(IntToText(uint16_t{65535}), "65535");
    EXPECT_EQ(IntToText(int16_t{-32768}), "-32768");
    EXPECT_EQ(IntToText(int16_t{32767}), "32767");
    EXPECT_EQ(IntToText(int32_t{-1}), "-1");
    EXPECT_EQ(IntToText(int32_t{0}), "0");
    // The lowest value has no positive counterpart in 32 bits, so a conversion that simply negates
    // its input would fail here.
    EXPECT_EQ(IntToText(int32_t{INT32_MIN}), "-2147483648");
    EXPECT_EQ(IntToText(int32_t{INT32_MAX}), "2147483647");
    EXPECT_EQ(IntToText(uint16_t{7}), "7");
    // Holds the latest result only, with no digits left over from the longer numbers before it.
    EXPECT_EQ(DoorState.NumberText, "7");
}

}  // namespace
