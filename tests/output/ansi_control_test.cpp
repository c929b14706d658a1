/*
 * Checks the bytes that colour, cursor and clear commands send to the caller, and the matching
 * change on the local side. The first tests compare the sequence builders with literal strings;
 * the rest call the Door functions and read line.sent, the colours and line count in DoorState,
 * and the local console. line.sent grows from call to call, so tests that check several calls one
 * by one clear it in between. The last two tests turn off sending with LocalMode and the ANSI
 * commands with AnsiOn.
 */
#include "door/output/ansi_control.h"

#include <gtest/gtest.h>

#include <string>

#include "output/output_fixture.h"

namespace {

// The tables are indexed by the PC colour number, where bit 0 is blue and bit 2 is red; ANSI has
// these two the other way round. So colour 1 pairs with 34 and 4 with 31, 3 with 36 and 6 with 33,
// while 0, 2, 5 and 7 keep their place.
TEST(ForegroundSequence, AllSixteenColoursOverEveryBackground) {
    const char* bright[8] = {"\x1B[1;30m", "\x1B[1;34m", "\x1B[1;32m", "\x1B[1;36m",
                             "\x1B[1;31m", "\x1B[1;35m", "\x1B[1;33m", "\x1B[1;37m"};
    // These stop before the final m because one of back_parts is joined on: colour 4 over
    // background 1 gives ESC [0;31 and then ;44m.
    const char* dim_starts[8] = {"\x1B[0;30", "\x1B[0;34", "\x1B[0;32", "\x1B[0;36",
                                 "\x1B[0;31", "\x1B[0;35", "\x1B[0;33", "\x1B[0;37"};
    const char* back_parts[8] = {";40m", ";44m", ";42m", ";46m", ";41m", ";45m", ";43m", ";47m"};
    for (uint8_t fore = 0; fore < 16; ++fore) {
        for (uint8_t back = 0; back < 8; ++back) {
            // A dim colour resets the attributes, so it states the background too, black
            // included; a bright one resets nothing and never carries one.
            const std::string expected = fore < 8 ? std::string(dim_starts[fore]) + back_parts[back]
                                                  : std::string(bright[fore - 8]);
            EXPECT_EQ(ForegroundSequence(fore, back).str(), expected)
                << int(fore) << " on " << int(back);
        }
    }
}

TEST(BackgroundSequence, AllEightBackgrounds) {
    const char* expected[8] = {"\x1B[40m", "\x1B[44m", "\x1B[42m", "\x1B[46m",
                               "\x1B[41m", "\x1B[45m", "\x1B[43m", "\x1B[47m"};
    for (uint8_t back = 0; back < 8; ++back) {
        EXPECT_EQ(BackgroundSequence(back).str(), expected[back]) << int(back);
    }
}

// The sequence is built in a small buffer: the longest numbers must still fit whole.
TEST(CursorSequence, FromTheSmallestPlaceToTheLargestNumbers) {
    struct Case {
        unsigned row, column;
        char letter;
        const char* expected;
    };
    // The last case comes to 24 characters: ESC and [, ten digits, a semicolon, ten digits and the
    // letter. Zeros are passed on as they are, not raised to 1.
    const Case cases[] = {
        {1, 1, 'H', "\x1B[1;1H"},
        {25, 80, 'R', "\x1B[25;80R"},
        {0, 0, 'H', "\x1B[0;0H"},
        {4294967295u, 4294967295u, 'H', "\x1B[4294967295;4294967295H"},
    };
    for (const Case& c : cases) {
        // The message skips the ESC byte, which a terminal showing the test's output would obey.
        EXPECT_EQ(CursorSequence(c.row, c.column, c.letter).str(), c.expected) << c.expected + 1;
    }
}

using AnsiControlTest = OutputTest;

struct ForeCase {
    uint8_t current_back;
    uint8_t colour;
    std::string sent;
};

TEST_F(AnsiControlTest, SetForeSendsTheSequenceAndSetsTheLocalColour) {
    const ForeCase cases[] = {
        {0, 4, "\x1B[0;31;40m"}, {1, 4, "\x1B[0;31;44m"}, {1, 12, "\x1B[1;31m"},
        {4, 1, "\x1B[0;34;41m"}, {4, 9, "\x1B[1;34m"},    {7, 0, "\x1B[0;30;47m"},
    };
    for (const ForeCase& c : cases) {
        line.sent.clear();
        DoorState.CurrentBack = c.current_back;
        // Blink and foreground 7 are there to be replaced: with background 4 and colour 1 the
        // attribute goes from C7h to 41h.
        ConsoleAttr() = static_cast<uint8_t>(0x80 | c.current_back << 4 | 0x07);
        DoorSetFore(c.colour);
        EXPECT_EQ(line.sent, c.sent) << int(c.colour) << " on " << int(c.current_back);
        EXPECT_EQ(DoorState.CurrentFore, c.colour);
        // Foreground bits set, blink cleared, background kept.
        EXPECT_EQ(ConsoleAttr(), c.current_back << 4 | c.colour);
    }
}

TEST_F(AnsiControlTest, SetBackSendsOnlyTheBackground) {
    DoorState.CurrentFore = 12;
    ConsoleAttr() = 0x0C;
    DoorSetBack(6);
    EXPECT_EQ(line.sent, "\x1B[43m");
    EXPECT_EQ(DoorState.CurrentBack, 6);
    EXPECT_EQ(DoorState.CurrentFore, 12);
    EXPECT_EQ(ConsoleAttr(), 0x6C);
}

// Colour 7 is dim, so its sequence has to name a background, and at that point it is still the old
// one, 4 (41). The 40 after it brings the new one; with the two sequences swapped the caller would
// be left on background 4.
TEST_F(AnsiControlTest, SetColoursSendsTheForegroundOverTheOldBackgroundFirst) {
    DoorState.CurrentBack = 4;
    DoorSetColours(7, 0);
    EXPECT_EQ(line.sent, "\x1B[0;37;41m\x1B[40m");
    EXPECT_EQ(DoorState.CurrentFore, 7);
    EXPECT_EQ(DoorState.CurrentBack, 0);
    EXPECT_EQ(ConsoleAttr(), 0x07);
}

// No caller passes them; they are narrowed the way the console narrows them.
TEST_F(AnsiControlTest, ColoursOutOfRangeAreNarrowed) {
    DoorSetFore(31);  // low four bits: 15
    EXPECT_EQ(line.sent, "\x1B[1;37m");
    EXPECT_EQ(DoorState.CurrentFore, 15);
    line.sent.clear();
    DoorSetBack(12);  // modulo 8: 4
    EXPECT_EQ(line.sent, "\x1B[41m");
    EXPECT_EQ(DoorState.CurrentBack, 4);
    EXPECT_EQ(ConsoleAttr(), 0x4F);
    line.sent.clear();
    // The top bit of 83h is the blink bit of an attribute; it is cut off with the other high bits,
    // which leaves a dim colour.
    DoorSetFore(0x83);  // 3, over background 4
    EXPECT_EQ(line.sent, "\x1B[0;36;41m");
    EXPECT_EQ(DoorState.CurrentFore, 3);
}

TEST_F(AnsiControlTest, GotoSendsRowFirstAndSetsLineCount) {
    DoorGotoXY(5, 12);
    EXPECT_EQ(line.sent, "\x1B[12;5H");
    EXPECT_EQ(Column(), 5);
    EXPECT_EQ(Row(), 12);
    EXPECT_EQ(DoorState.LineCount, 12);
}

// The console refuses a place outside its window and keeps its cursor at 3,4, while the caller's
// cursor is moved all the same. The two then differ until the next placement inside the window.
TEST_F(AnsiControlTest, GotoOutsideTheWindowStillMovesTheCallerAndSetsLineCount) {
    DoorGotoXY(3, 4);
    line.sent.clear();
    DoorGotoXY(5, 25);  // the window ends on row 24
    EXPECT_EQ(line.sent, "\x1B[25;5H");
    EXPECT_EQ(Column(), 3);
    EXPECT_EQ(Row(), 4);
    EXPECT_EQ(DoorState.LineCount, 25);
    line.sent.clear();
    DoorGotoXY(80, 1);
    EXPECT_EQ(line.sent, "\x1B[1;80H");
}

TEST_F(AnsiControlTest, ClearScreenClearsTheWindowButNotTheStatusLine) {
    // The fill uses another attribute than the clear, so the check at column 80 shows that cleared
    // cells take the attribute in force and not the one they had.
    FillScreen('x', 0x1E);
    ConsoleAttr() = 0x17;
    DoorState.LineCount = 9;
    DoorClearScreen();
    EXPECT_EQ(line.sent, "\x1B[2J\x1B[H");  // VT terminals do not home on the erase
    for (int row = 1; row <= 24; ++row) {
        ASSERT_EQ(ScreenRow(row), Row80("")) << row;
        ASSERT_EQ(AttrAt(80, row), 0x17) << row;
    }
    EXPECT_EQ(ScreenRow(25), std::string(80, 'x'));
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);
    EXPECT_EQ(DoorState.LineCount, 1);
}

TEST_F(AnsiControlTest, ClearEolClearsTheRestOfTheLineOnBothSides) {
    FillScreen('x');
    ConsoleGotoXY(76, 3);
    DoorClearEol();
    EXPECT_EQ(line.sent, "\x1B[K");
    // The cursor's own cell, column 76, is cleared too: 75 cells stay and five go.
    EXPECT_EQ(ScreenRow(3), std::string(75, 'x') + "     ");
    EXPECT_EQ(Column(), 76);
}

TEST_F(AnsiControlTest, LocalModeChangesTheLocalScreenAndSendsNothing) {
    DoorState.LocalMode = 1;
    FillScreen('x');
    DoorSetFore(14);
    DoorSetBack(1);
    DoorSetColours(10, 2);
    EXPECT_EQ(DoorState.CurrentFore, 10);
    EXPECT_EQ(DoorState.CurrentBack, 2);
    EXPECT_EQ(ConsoleAttr(), 0x2A);
    DoorGotoXY(10, 5);
    EXPECT_EQ(Column(), 10);
    EXPECT_EQ(DoorState.LineCount, 5);
    DoorClearEol();
    EXPECT_EQ(ScreenRow(5), std::string(9, 'x') + std::string(71, ' '));
    DoorClearScreen();
    EXPECT_EQ(ScreenRow(1), Row80(""));
    EXPECT_EQ(DoorState.LineCount, 1);
    // line.sent was not cleared on the way, so this one check covers all the calls above.
    EXPECT_EQ(line.sent, "");
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(AnsiControlTest, WithoutAnsiOnlyClearingActs) {
    DoorState.AnsiOn = 0;
    FillScreen('x');
    ConsoleGotoXY(4, 6);
    ConsoleAttr() = 0x07;
    DoorState.LineCount = 6;
    DoorSetFore(14);
    DoorSetBack(1);
    DoorSetColours(10, 2);
    DoorGotoXY(10, 12);
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(DoorState.CurrentFore, 7);
    EXPECT_EQ(DoorState.CurrentBack, 0);
    EXPECT_EQ(ConsoleAttr(), 0x07);
    EXPECT_EQ(Column(), 4);
    EXPECT_EQ(Row(), 6);
    EXPECT_EQ(DoorState.LineCount, 6);

    // Clear to end of line: nothing to the caller, the local line is cleared.
    DoorClearEol();
    EXPECT_EQ(line.sent, "");
    EXPECT_EQ(ScreenRow(6), "xxx" + std::string(77, ' '));

    // Clear screen: a counted line end on both sides, nothing cleared.
    DoorClearScreen();
    EXPECT_EQ(line.sent, "\r\n");
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 7);
    EXPECT_EQ(ScreenRow(7), std::string(80, 'x'));
    EXPECT_EQ(DoorState.LineCount, 7);
}

}  // namespace
