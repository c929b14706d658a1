/*
 * Feeds text and escape sequences to the ANSI emulator and checks what they do to the local
 * console. Plain bytes are drawn, ESC starts a sequence, ESC [ collects parameters in
 * DoorState.EmuParamText, and a listed letter runs the command and returns to the text state. That
 * state and the emulator's own colours (EmuFore, EmuBack, EmuBold) outlive a call, so whatever one
 * call leaves behind carries into the next. Column() and Row() count within the window,
 * ScreenRow(), AttrAt(), cursor_x and cursor_y on the whole screen; some commands move the window,
 * and then the two differ.
 */
#include "door/output/ansi_emulator.h"

#include <gtest/gtest.h>

#include <string>

#include "door/output/ansi_control.h"
#include "output/output_fixture.h"

namespace {

class AnsiEmulatorTest : public OutputTest {
  protected:
    static void Feed(const std::string& bytes) { AnsiEmulatorWrite(Text(bytes)); }
};

// ---- Cursor moves ----

struct MoveCase {
    std::string bytes;
    int column, row;          // window-relative start
    int end_column, end_row;  // window-relative end
};

// A missing, zero, negative or unconvertible count acts as 1, and a number may be hexadecimal: $a
// moves column 40 to 30. A move is made whole or not at all: from column 76, 4 reaches 80 but 5
// stays at 76. A placement splits at the first semicolon, so in 2;3;4 the column text is 3;4,
// which does not convert and gives column 1. The largest int is tried because adding it to the
// cursor's place would overflow.
TEST_F(AnsiEmulatorTest, CursorMoves) {
    // The door's window: screen rows 1 to 24.
    const MoveCase cases[] = {
        // Moves past the window's edge do not stop at the edge: they do not happen.
        {"\x1B[5A", 1, 3, 1, 3},
        {"\x1B[A", 1, 3, 1, 2},
        {"\x1B[2A", 7, 3, 7, 1},
        {"\x1B[0A", 7, 3, 7, 2},
        {"\x1B[-4A", 7, 3, 7, 2},
        {"\x1B[B", 4, 24, 4, 24},
        {"\x1B[2B", 4, 22, 4, 24},
        {"\x1B[3B", 4, 22, 4, 22},
        {"\x1B[C", 80, 5, 80, 5},
        {"\x1B[4C", 76, 5, 80, 5},
        {"\x1B[5C", 76, 5, 76, 5},
        {"\x1B[D", 1, 5, 1, 5},
        {"\x1B[D", 2, 5, 1, 5},
        {"\x1B[3D", 4, 5, 1, 5},
        {"\x1B[4D", 4, 5, 4, 5},
        {"\x1B[$aD", 40, 5, 30, 5},
        {"\x1B[2147483647B", 4, 5, 4, 5},
        {"\x1B[2147483647C", 4, 5, 4, 5},
        {"\x1B[99999999999A", 4, 5, 4, 4},  // does not convert: a count of 1
        // Cursor placement: row first, 80 x 25 limits, then the window's.
        {"\x1B[10;20H", 5, 5, 20, 10},
        {"\x1B[10;20f", 5, 5, 20, 10},
        {"\x1B[H", 5, 5, 1, 1},
        {"\x1B[0;0H", 5, 5, 1, 1},
        {"\x1B[;5H", 5, 5, 5, 1},
        {"\x1B[7H", 5, 5, 1, 7},
        {"\x1B[30;1H", 5, 5, 5, 5},
        {"\x1B[1;81H", 5, 5, 5, 5},
        {"\x1B[24;80H", 5, 5, 80, 24},
        {"\x1B[25;1H", 5, 5, 5, 5},  // on the screen, outside the window
        {"\x1B[2;3;4H", 5, 5, 1, 2},
        {"\x1B[-3;-3H", 5, 5, 1, 1},
        {"\x1B[ 3; 4H", 5, 5, 4, 3},
        // ESC and one command byte.
        {"\x1B"
         "A",
         5, 3, 5, 2},
        {"\x1B"
         "A",
         5, 1, 5, 1},
        {"\x1B"
         "B",
         5, 3, 5, 4},
        {"\x1B"
         "B",
         5, 24, 5, 24},
        {"\x1B"
         "C",
         5, 3, 6, 3},
        {"\x1B"
         "C",
         80, 3, 80, 3},
        {"\x1B"
         "H",
         5, 3, 1, 1},
        {"\x1B"
         "D",
         5, 3, 5, 3},  // no left move in this state
        // Save and restore.
        {"\x1B[s\x1B[20;30H\x1B[u", 7, 4, 7, 4},
        {"\x1B"
         "7\x1B[20;30H\x1B"
         "8",
         7, 4, 7, 4},
    };
    for (const MoveCase& c : cases) {
        ConsoleClear();
        ConsoleGotoXY(c.column, c.row);
        // Checked first, because a start refused by the console could let a case that expects no
        // move pass for the wrong reason.
        ASSERT_EQ(Column(), c.column);
        ASSERT_EQ(Row(), c.row);
        Feed(c.bytes);
        EXPECT_EQ(Column(), c.end_column) << c.bytes.substr(1);
        EXPECT_EQ(Row(), c.end_row) << c.bytes.substr(1);
        EXPECT_EQ(CurrentEmulatorState(), EmulatorState::Text) << c.bytes.substr(1);
        EXPECT_EQ(ScreenRow(c.row), Row80("")) << c.bytes.substr(1);  // nothing drawn
    }
}

TEST_F(AnsiEmulatorTest, PositionIsWindowRelative) {
    // This window starts on screen row 2, so its row 24 is screen row 25, and its row 25 would be
    // screen row 26.
    ConsoleSetWindow(1, 2, 80, 25);
    Feed("\x1B[24;3H");
    EXPECT_EQ(TheScreen().cursor_y, 25);
    EXPECT_EQ(TheScreen().cursor_x, 3);
    Feed("\x1B[25;3H");  // within 80 x 25, but below this window
    EXPECT_EQ(Row(), 24);
}

TEST_F(AnsiEmulatorTest, EscapeMoveThenTextDrawsTheText) {
    ConsoleGotoXY(3, 5);
    Feed(
        "\x1B"
        "Aok");
    EXPECT_EQ(ScreenRow(4), Row80("  ok"));
}

// ---- Colours ----

struct AttributeCase {
    std::string bytes;
    uint8_t fore, back, bold;  // start
    uint8_t end_fore, end_back, end_bold;
};

// Values act from left to right. Bold adds 8 to the colour in either order: 1;31 goes 7, 15, 12
// and 31;1 goes 7, 4, 12. Code 2 clears the flag but not the 8 already added, so 15 stays until
// the next colour. Code 7 sets background 7 and turns foreground 7 into 0, while 3 and 15 are
// kept. Code 4 gives colour 1 and ends bold.
TEST_F(AnsiEmulatorTest, AttributeCommand) {
    const AttributeCase cases[] = {
        {"\x1B[m", 15, 0, 0, 7, 0, 0},
        {"\x1B[0m", 14, 5, 1, 7, 0, 0},
        {"\x1B[1;31m", 7, 0, 0, 12, 0, 1},
        {"\x1B[31;1m", 7, 0, 0, 12, 0, 1},
        {"\x1B[1m\x1B[2m", 7, 0, 0, 15, 0, 0},  // bold stays stored in the colour
        {"\x1B[1m\x1B[2m\x1B[32m", 7, 0, 0, 2, 0, 0},
        {"\x1B[7m", 7, 0, 0, 0, 7, 0},
        {"\x1B[7m", 15, 0, 0, 15, 7, 0},
        {"\x1B[7m", 3, 0, 0, 3, 7, 0},
        {"\x1B[4m", 12, 2, 1, 1, 2, 0},
        {"\x1B[1;4m", 7, 0, 0, 1, 0, 0},
        {"\x1B[4;1m", 7, 0, 0, 9, 0, 1},
        {"\x1B[30m\x1B[31m\x1B[32m\x1B[33m", 7, 0, 0, 6, 0, 0},
        {"\x1B[34m", 7, 0, 0, 1, 0, 0},
        {"\x1B[35m", 7, 0, 0, 5, 0, 0},
        {"\x1B[36m", 7, 0, 0, 3, 0, 0},
        {"\x1B[37m", 0, 0, 0, 7, 0, 0},
        {"\x1B[40m", 7, 3, 0, 7, 0, 0},
        {"\x1B[41m", 7, 0, 0, 7, 4, 0},
        {"\x1B[44m", 7, 0, 0, 7, 1, 0},
        {"\x1B[46m", 7, 0, 0, 7, 3, 0},
        {"\x1B[43m", 7, 0, 0, 7, 6, 0},
        {"\x1B[0;1;33;44m", 7, 2, 0, 14, 1, 1},
        {"\x1B[1;;32m", 7, 0, 0, 2, 0, 0},  // the empty field counts as 0
        {"\x1B[;31m", 15, 4, 1, 4, 0, 0},
        {"\x1B[1;$1Fm", 7, 0, 0, 12, 0, 1},  // "$1F" is 31
        {"\x1B[38;5;196m", 7, 0, 0, 7, 0, 0},
        {"\x1B[99m", 15, 0, 0, 15, 0, 0},
        {"\x1B[1;99m", 7, 0, 0, 15, 0, 1},
        // Four values at most: the fifth is ignored.
        {"\x1B[0;0;0;0;31m", 15, 0, 0, 7, 0, 0},
        {"\x1B[32;1;1;1;0m", 7, 0, 0, 10, 0, 1},
        {"\x1B[1;2;3;4;5;6;7;8;9;0m", 7, 0, 0, 1, 0, 0},
        // A field with a blank after the number does not convert.
        {"\x1B[31 m", 7, 3, 1, 7, 0, 0},
    };
    for (const AttributeCase& c : cases) {
        // Only the stored colours are set here, not the console's attribute. The check of
        // ConsoleAttr() below thus shows that the command writes the attribute from them, even for
        // 99, which changes none of the three.
        DoorState.EmuFore = c.fore;
        DoorState.EmuBack = c.back;
        DoorState.EmuBold = c.bold;
        Feed(c.bytes);
        std::string name = c.bytes.substr(1);
        EXPECT_EQ(DoorState.EmuFore, c.end_fore) << name;
        EXPECT_EQ(DoorState.EmuBack, c.end_back) << name;
        EXPECT_EQ(DoorState.EmuBold, c.end_bold) << name;
        EXPECT_EQ(ConsoleAttr(), c.end_back << 4 | c.end_fore) << name;
    }
}

// The door and the emulator keep separate colours but share one console attribute. 99 changes no
// colour, yet it puts the emulator's 15 on 0 over the door's 2Ah.
TEST_F(AnsiEmulatorTest, AttributeCommandReappliesTheEmulatorsOwnColours) {
    DoorSetColours(10, 2);  // the door's colours do not touch the emulator's
    EXPECT_EQ(DoorState.EmuFore, 15);
    EXPECT_EQ(ConsoleAttr(), 0x2A);
    Feed("\x1B[99mx");
    EXPECT_EQ(ConsoleAttr(), 0x0F);
    EXPECT_EQ(AttrAt(1, 1), 0x0F);
    EXPECT_EQ(DoorState.CurrentFore, 10);
    EXPECT_EQ(DoorState.CurrentBack, 2);
}

// 33 is colour 6 and bold makes it 14 (Eh); 44 is background 1, so A and B are 1Eh.
TEST_F(AnsiEmulatorTest, TextIsDrawnInTheEmulatorsColours) {
    Feed("\x1B[1;33;44mAB\x1B[0mC");
    EXPECT_EQ(ScreenRow(1), Row80("ABC"));
    EXPECT_EQ(AttrAt(1, 1), 0x1E);
    EXPECT_EQ(AttrAt(2, 1), 0x1E);
    EXPECT_EQ(AttrAt(3, 1), 0x07);
}

// The x takes the saved 2Ch although the reset left the emulator's colours at 7 on 0. The next
// attribute command would start from those, not from the restored attribute.
TEST_F(AnsiEmulatorTest, SaveAndRestoreKeepTheAttributeButNotTheEmulatorsColours) {
    ConsoleGotoXY(4, 6);
    Feed(
        "\x1B[1;31;42m\x1B"
        "7\x1B[0m\x1B[1;1H\x1B"
        "8x");
    EXPECT_EQ(ScreenRow(6), Row80("   x"));
    EXPECT_EQ(AttrAt(4, 6), 0x2C);
    EXPECT_EQ(DoorState.EmuFore, 7);
    EXPECT_EQ(DoorState.EmuBack, 0);
}

// With nothing saved the restore still writes an attribute, 00h, so text that followed would be
// black on black until a colour command.
TEST_F(AnsiEmulatorTest, RestoreBeforeAnySaveBlanksTheColoursAndStays) {
    ConsoleGotoXY(4, 6);
    Feed(
        "\x1B"
        "8");
    EXPECT_EQ(Column(), 4);
    EXPECT_EQ(Row(), 6);
    EXPECT_EQ(ConsoleAttr(), 0x00);
    Feed("\x1B[u");
    EXPECT_EQ(Column(), 4);
    EXPECT_EQ(Row(), 6);
}

// ---- Erasing ----

TEST_F(AnsiEmulatorTest, EraseBelowClearsToTheScreenEndAndLowersTheWindow) {
    // The cursor is on row 10 of a window that starts on screen row 1. The erase leaves that row
    // whole, blanks screen rows 11 to 25, and makes the window rows 2 to 25. The cursor keeps its
    // place within the window, row 10, and so ends up on screen row 11.
    FillScreen('x', 0x1E);
    ConsoleAttr() = 0x4F;
    ConsoleGotoXY(5, 10);
    Feed("\x1B[s\x1B[J");
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, 'x')) << row;
    for (int row = 11; row <= 25; ++row) {
        EXPECT_EQ(ScreenRow(row), Row80("")) << row;
        EXPECT_EQ(AttrAt(1, row), 0x0F) << row;  // the background made black
    }
    EXPECT_EQ(TheScreen().window.top, 2);
    EXPECT_EQ(TheScreen().window.bottom, 25);
    EXPECT_EQ(Column(), 5);
    EXPECT_EQ(Row(), 10);
    EXPECT_EQ(TheScreen().cursor_y, 11);
    EXPECT_EQ(ConsoleAttr(), 0x0F);
    // The saved cursor of ESC [ s was overwritten with the same window-relative place.
    Feed("\x1B[1;1H\x1B[u");
    EXPECT_EQ(Column(), 5);
    EXPECT_EQ(Row(), 10);
    EXPECT_EQ(CurrentEmulatorState(), EmulatorState::Text);
}

// The cursor's row is cleared over its full width, on both sides of the cursor. The window ends up
// one row lower here too, so the cursor, still on window row 10, stands on screen row 11.
TEST_F(AnsiEmulatorTest, EraseAboveClearsRowsTwoToTheCursorRow) {
    FillScreen('x');
    ConsoleGotoXY(7, 10);
    Feed("\x1B[1J");
    EXPECT_EQ(ScreenRow(1), std::string(80, 'x'));
    for (int row = 2; row <= 10; ++row) EXPECT_EQ(ScreenRow(row), Row80("")) << row;
    for (int row = 11; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, 'x')) << row;
    EXPECT_EQ(TheScreen().window.top, 2);
    EXPECT_EQ(TheScreen().window.bottom, 25);
    EXPECT_EQ(Column(), 7);
    EXPECT_EQ(Row(), 10);
}

// From row 1 the range would be rows 2 to 1, which is none. The window as it stood, rows 1 to 24,
// is cleared instead, although it becomes rows 2 to 25 as well.
TEST_F(AnsiEmulatorTest, EraseAboveOnTheFirstRowClearsTheWholeWindow) {
    FillScreen('x');
    ConsoleGotoXY(7, 1);
    Feed("\x1B[1J");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(ScreenRow(row), Row80("")) << row;
    EXPECT_EQ(ScreenRow(25), std::string(80, 'x'));
    EXPECT_EQ(TheScreen().window.top, 2);
    EXPECT_EQ(TheScreen().window.bottom, 25);
    EXPECT_EQ(Column(), 7);
    EXPECT_EQ(Row(), 1);
}

// Unlike the other two erases this one leaves the window where it is and homes the cursor. The
// background is kept, so the blanks are 1Eh.
TEST_F(AnsiEmulatorTest, EraseAllClearsTheWindowInTheCurrentAttribute) {
    FillScreen('x');
    ConsoleAttr() = 0x1E;
    ConsoleGotoXY(7, 9);
    Feed("\x1B[2J");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(ScreenRow(row), Row80("")) << row;
    EXPECT_EQ(AttrAt(40, 12), 0x1E);
    EXPECT_EQ(ScreenRow(25), std::string(80, 'x'));
    EXPECT_EQ(TheScreen().window.bottom, 24);
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);
}

TEST_F(AnsiEmulatorTest, OtherEraseNumbersDoNothing) {
    FillScreen('x');
    ConsoleGotoXY(7, 9);
    Feed("\x1B[3J\x1B[-1J\x1B[0;1J");  // "0;1" does not convert, so it is 0... see below
    // "0;1" counts as 0: the erase below ran last.
    EXPECT_EQ(ScreenRow(9), std::string(80, 'x'));
    // Row 10 is the first one below the cursor. Had "0;1" been read as 1, rows 2 to 9 would be
    // blank and this one still full.
    EXPECT_EQ(ScreenRow(10), Row80(""));
}

// The cursor's own cell goes too: three cells from column 78, one from column 80. ESC K without
// the bracket does the same.
TEST_F(AnsiEmulatorTest, ClearToEndOfLine) {
    FillScreen('x');
    ConsoleAttr() = 0x30;
    ConsoleGotoXY(78, 2);
    Feed("\x1B[K");
    EXPECT_EQ(ScreenRow(2), std::string(77, 'x') + "   ");
    EXPECT_EQ(AttrAt(78, 2), 0x30);
    ConsoleGotoXY(79, 3);
    Feed("\x1B[5;5K");  // whatever the parameters
    EXPECT_EQ(ScreenRow(3), std::string(78, 'x') + "  ");
    ConsoleGotoXY(80, 4);
    Feed(
        "\x1B"
        "K");
    EXPECT_EQ(ScreenRow(4), std::string(79, 'x') + " ");
    EXPECT_EQ(Column(), 80);
}

TEST_F(AnsiEmulatorTest, FormFeedClearsTheWindow) {
    FillScreen('x');
    ConsoleGotoXY(7, 9);
    Feed(
        "a\x0C"
        "b");
    EXPECT_EQ(ScreenRow(1), Row80("b"));
    EXPECT_EQ(ScreenRow(9), Row80(""));
    EXPECT_EQ(ScreenRow(25), std::string(80, 'x'));
}

// ---- Cursor report and scrolling region ----

TEST_F(AnsiEmulatorTest, CursorReportAnswersTheCallerWithTheWindowRelativePlace) {
    ConsoleGotoXY(10, 5);
    Feed("\x1B[6n");
    EXPECT_EQ(line.sent, "\x1B[5;10R");
    line.sent.clear();
    ConsoleSetWindow(1, 2, 80, 25);  // the window of the erase commands
    ConsoleGotoXY(80, 24);
    // Without a number the command still answers. The cursor is on screen row 25, but the answer
    // says 24, its row within the window.
    Feed("\x1B[n");
    EXPECT_EQ(line.sent, "\x1B[24;80R");
    EXPECT_EQ(TheScreen().cursor_y, 25);
}

TEST_F(AnsiEmulatorTest, CursorReportIsNotSentInLocalMode) {
    DoorState.LocalMode = 1;
    ConsoleGotoXY(10, 5);
    Feed("\x1B[6n");
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(Column(), 10);
}

struct RegionCase {
    std::string bytes;
    int top, bottom;  // the window's screen rows afterwards (the door's 1..24 if ignored)
};

// Both numbers are raised by one: 5;10 gives screen rows 6 to 11. An empty or unconvertible field
// is 0 and becomes row 1; in 1;2;3 the bottom text is 2;3, so the region would be rows 2 to 1. A
// region is taken only if it lies within rows 1 to 25 and its top is not below its bottom, and the
// largest int must not wrap round when one is added.
TEST_F(AnsiEmulatorTest, ScrollingRegionSetsTheWindowOneRowLower) {
    const RegionCase cases[] = {
        {"\x1B[r", 1, 1},  // no numbers: screen row 1 alone
        {"\x1B[5;10r", 6, 11},  {"\x1B[0;24r", 1, 25},
        {"\x1B[;24r", 1, 25},   {"\x1B[12r", 1, 13},  // without ";" all of it is the bottom
        {"\x1B[10;5r", 1, 24},                        // impossible: ignored
        {"\x1B[5;25r", 1, 24},                        // bottom row 26
        {"\x1B[-1;10r", 1, 24},                       // top row 0
        {"\x1B[-5;10r", 1, 24}, {"\x1B[2147483647;2147483647r", 1, 24},
        {"\x1B[1;2;3r", 1, 24},  // the bottom does not convert: 0 < top
    };
    for (const RegionCase& c : cases) {
        ConsoleSetWindow(1, 1, 80, 24);
        ConsoleGotoXY(9, 9);
        Feed(c.bytes);
        std::string name = c.bytes.substr(1);
        EXPECT_EQ(TheScreen().window.top, c.top) << name;
        EXPECT_EQ(TheScreen().window.bottom, c.bottom) << name;
        EXPECT_EQ(TheScreen().window.left, 1) << name;
        EXPECT_EQ(TheScreen().window.right, 80) << name;
        // A region that is taken homes the cursor, an ignored one leaves it at 9,9. The two are
        // told apart by the window alone, so a case that itself set rows 1 to 24, such as 0;23r,
        // would be mistaken for an ignored one.
        bool set = !(c.top == 1 && c.bottom == 24);
        EXPECT_EQ(Column(), set ? 1 : 9) << name;
        EXPECT_EQ(Row(), set ? 1 : 9) << name;
    }
}

// ---- Text state ----

struct TabCase {
    int column;
    int blanks;  // blanks written
    int end_column;
    int end_row;  // from row 3
};

// At least one blank is drawn, then more until the column is a multiple of 8, so column 8 goes on
// to 16. From column 80 the first blank fills the row's last cell, the cursor wraps, and seven
// more on row 4 bring it to column 8.
TEST_F(AnsiEmulatorTest, TabWritesBlanksToTheNextMultipleOfEight) {
    const TabCase cases[] = {
        {1, 7, 8, 3},   {8, 8, 16, 3},  {9, 7, 16, 3}, {15, 1, 16, 3},
        {79, 1, 80, 3}, {73, 7, 80, 3}, {80, 8, 8, 4},
    };
    for (const TabCase& c : cases) {
        FillScreen('x', 0x07);
        // The fill is x in 07h, so a blank in 1Fh can only come from the tab.
        ConsoleAttr() = 0x1F;
        ConsoleGotoXY(c.column, 3);
        Feed("\t");
        EXPECT_EQ(Column(), c.end_column) << c.column;
        EXPECT_EQ(Row(), c.end_row) << c.column;
        // Count the blanks in 1Fh on rows 3 and 4.
        int blanks = 0;
        for (int row = 3; row <= 4; ++row) {
            for (int column = 1; column <= 80; ++column) {
                blanks += VideoCell(column, row).ch == ' ' && AttrAt(column, row) == 0x1F;
            }
        }
        EXPECT_EQ(blanks, c.blanks) << c.column;
    }
}

TEST_F(AnsiEmulatorTest, TabInAWindowWithoutTabStopEnds) {
    // A window narrower than eight columns has no tab stop; the tab still ends.
    ConsoleSetWindow(1, 1, 5, 3);
    Feed("\tx");
    EXPECT_EQ(CurrentEmulatorState(), EmulatorState::Text);
    // Where the cursor stops is left open; it only has to stay within the five columns.
    EXPECT_GE(Column(), 1);
    EXPECT_LE(Column(), 5);
}

// Backspace steps back without erasing, and c then replaces b. Return goes to column 1, where byte
// 1 is drawn as a character over a. Line feed keeps column 2, the bell draws nothing, and d lands
// under the c.
TEST_F(AnsiEmulatorTest, ControlBytesGoToTheConsole) {
    Feed(
        "ab\x08"
        "c\r\x01\n\x07"
        "d");
    EXPECT_EQ(ScreenRow(1), Row80("\x01"
                                  "c"));
    EXPECT_EQ(ScreenRow(2), Row80(" d"));
}

// ---- Collecting ----

TEST_F(AnsiEmulatorTest, UnknownFinalByteIsCollectedUntilAListedLetter) {
    ConsoleGotoXY(10, 5);
    // "?25h" does not end the sequence; the H of Hello does, as a cursor home.
    Feed("\x1B[?25hHello");
    EXPECT_EQ(ScreenRow(1), Row80("ello"));
    EXPECT_EQ(ScreenRow(5), Row80(""));
    EXPECT_EQ(Column(), 5);
    EXPECT_EQ(Row(), 1);
}

TEST_F(AnsiEmulatorTest, CollectedTextIsNotDrawn) {
    // Collected: "2Lpie top\r\n\x1B[31", as one field that does not convert.
    Feed("\x1B[2Lpie top\r\n\x1B[31m");
    EXPECT_EQ(ScreenRow(1), Row80(""));
    EXPECT_EQ(ScreenRow(2), Row80(""));
    // Had 31 been read by itself, the colour would be 4. The return and line feed were collected
    // as well, so the cursor below is still at its start.
    EXPECT_EQ(DoorState.EmuFore, 7);  // the whole text counts as 0
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 1);
}

TEST_F(AnsiEmulatorTest, CollectingStopsOnlyAtListedLetters) {
    // Every byte but the thirteen listed letters keeps the emulator collecting.
    const std::string finals = "ABCDHJKfmnrsu";
    for (int b = 0; b < 256; ++b) {
        // Each byte needs a fresh start: an unlisted one leaves the emulator collecting, and J and
        // r change the window. Local mode keeps the answer to n off the line.
        ResetDoorState();
        DoorState.LocalMode = 1;
        ConsoleSetWindow(1, 1, 80, 24);
        Feed("\x1B[");
        EmulatorPutChar(static_cast<uint8_t>(b));
        bool final = finals.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(CurrentEmulatorState(), final ? EmulatorState::Text : EmulatorState::Collecting)
            << b;
        // A byte that does not end the sequence is stored, byte 0 and ESC included; a final letter
        // leaves the text empty.
        EXPECT_EQ(DoorState.EmuParamText.size(), final ? 0u : 1u) << b;
    }
}

// Q is dropped together with its ESC and not drawn. ESC D does not step left either, or the !
// would replace the Z.
TEST_F(AnsiEmulatorTest, EscapeFollowedByAnUnknownByteReturnsToText) {
    Feed("\x1BQabc");
    EXPECT_EQ(ScreenRow(1), Row80("abc"));
    Feed("\x1B\x1B[1;31mZ");  // a second ESC starts a new sequence
    EXPECT_EQ(ScreenRow(1), Row80("abcZ"));
    EXPECT_EQ(AttrAt(4, 1), 0x0C);
    Feed(
        "\x1B"
        "D\x1B[m!");
    EXPECT_EQ(ScreenRow(1), Row80("abcZ!"));
}

TEST_F(AnsiEmulatorTest, EscapeInsideASequenceIsCollected) {
    // Bright green is set first so that the reset can be seen: the field that counts as 0 ends
    // bold and 31 then gives 4. If that field were skipped, the result would be 12.
    Feed("\x1B[1;32m");
    Feed("\x1B[\x1B[1;31mX");  // the fields "\x1B[1" (counts as 0) and "31"
    EXPECT_EQ(ScreenRow(1), Row80("X"));
    EXPECT_EQ(AttrAt(1, 1), 0x04);
}

TEST_F(AnsiEmulatorTest, OverlongSequenceStillEndsAtItsFinalLetter) {
    ConsoleGotoXY(10, 5);
    Feed("\x1B[");
    // The text stops growing at 255 characters. The 45 beyond that are dropped, but they neither
    // end the sequence nor get drawn.
    for (int i = 0; i < 300; ++i) EmulatorPutChar(';');
    EXPECT_EQ(DoorState.EmuParamText.size(), 255u);
    EmulatorPutChar('H');
    EXPECT_EQ(CurrentEmulatorState(), EmulatorState::Text);
    EXPECT_EQ(DoorState.EmuParamText, "");
    EXPECT_EQ(Column(), 1);  // ";;;..." : the row before the first ";" is empty
    EXPECT_EQ(Row(), 1);
    Feed("ok");
    EXPECT_EQ(ScreenRow(1), Row80("ok"));
}

// Every position serves as the cut, both ends included, where one of the two texts is empty. After
// cd the cursor goes to row 3, column 4 and draws ef; ESC A then moves up from column 6, so gh
// starts there on row 2, still in colour 12.
TEST_F(AnsiEmulatorTest, SequenceSplitAcrossTwoTextsContinues) {
    const std::string whole =
        "ab\x1B[1;31mcd\x1B[3;4Hef\x1B"
        "Agh";
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        // Console, colours and window are put back for each cut; otherwise ab would start where
        // the last round stopped.
        ResetConsole();
        ResetDoorState();
        DoorState.EmuFore = 15;
        DoorState.LocalMode = 1;
        ConsoleSetWindow(1, 1, 80, 24);
        Feed(whole.substr(0, cut));
        Feed(whole.substr(cut));
        ASSERT_EQ(ScreenRow(1), Row80("abcd")) << cut;
        ASSERT_EQ(ScreenRow(2), Row80("     gh")) << cut;
        ASSERT_EQ(ScreenRow(3), Row80("   ef")) << cut;
        ASSERT_EQ(AttrAt(3, 1), 0x0C) << cut;
        ASSERT_EQ(AttrAt(6, 2), 0x0C) << cut;
    }
}

TEST_F(AnsiEmulatorTest, ByteByByteAndWholeTextDrawTheSame) {
    const std::string stream =
        "\x1B[2J\x1B[1;1H\x1B[1;33;44mTitle\x1B[0m\r\n\tTab\x1B[5C|\x1B[2Dxx\x1B[K\n\x1B[s"
        "\x1B[10;10H\x1B[7mrev\x1B[u\x1B[36mcyan\x1B[?7hlater\x1B[m";
    // The h of "?7h" is no listed letter, so collecting runs on to the r of "later", which sets
    // the window to row 1 alone.
    for (char c : stream) EmulatorPutChar(static_cast<uint8_t>(c));
    // This has to be a copy, because the console is reset and drawn on again for the second run.
    ScreenState bytewise = TheScreen();
    ResetConsole();
    // The emulator's colours are kept in DoorState, not in the console, so they are put back by
    // hand before the second run.
    DoorState.EmuFore = 15;
    DoorState.EmuBack = 0;
    DoorState.EmuBold = 0;
    ConsoleSetWindow(1, 1, 80, 24);
    Feed(stream);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(VideoCell(column, row), bytewise.cells[row - 1][column - 1])
                << column << "," << row;
        }
    }
    EXPECT_EQ(TheScreen().cursor_x, bytewise.cursor_x);
    EXPECT_EQ(TheScreen().cursor_y, bytewise.cursor_y);
    EXPECT_EQ(TheScreen().attr, bytewise.attr);
}

}  // namespace
