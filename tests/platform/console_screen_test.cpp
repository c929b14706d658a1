// The screen side of the local console: writing, wrapping and scrolling inside the window,
// clearing, cursor placement, the window rules and the colour attribute.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"
#include "recording_backend.h"
#include "support/fakes.h"

namespace {

// Drives the console writer through small windows and checks the screen cells, attributes and
// cursor it leaves behind. Tests usually prefill the screen or park the cursor, set a window,
// write, and read back through ScreenRow, Span, AttrAt or VideoCell. Two coordinate systems meet
// here: ConsoleGotoXY, ConsoleColumn and ConsoleRow count from the window's corner, while the
// Video calls, Span and cursor_x/cursor_y count from the screen's, both starting at 1. Window,
// cursor and attribute are shared console state, so the order of the calls within a test matters.
class ConsoleScreenTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        SetConsoleBackend(&backend);
    }

    // Marks every cell with '.' in 07h, so that the cells an operation touches show.
    static void FillWithDots() {
        // Direct cell writes can fill column 80 of row 25 without scrolling, and they leave the
        // cursor where the test expects it.
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                VideoPutCell(column, row, '.', 0x07);
            }
        }
    }

    RecordingBackend backend;
};

// Columns first..last of a screen row as text.
std::string Span(int row, int first, int last) {
    // Columns count from 1 and both ends are included: 11 to 20 gives offset 10 and length 10. A
    // first column of 0 would turn into a huge offset and make substr throw.
    return ScreenRow(row).substr(static_cast<std::size_t>(first - 1),
                                 static_cast<std::size_t>(last - first + 1));
}

TEST_F(ConsoleScreenTest, WrapsAfterLastColumnAndScrollsOnlyTheWindow) {
    FillWithDots();
    ConsoleSetWindow(11, 5, 20, 7);  // 10 columns, 3 rows
    ConsoleAttr() = 0x1E;
    // The 36 characters fill the three rows of 10, and the 30th scrolls the window as it lands in
    // the last cell. The digits are lost, the letters move up a row, and the last six go into the
    // fresh bottom row, leaving the cursor in column 7.
    ConsoleWrite("0123456789abcdefghijKLMNOPQRSTuvwxyz");

    EXPECT_EQ(Span(5, 11, 20), "abcdefghij");
    EXPECT_EQ(Span(6, 11, 20), "KLMNOPQRST");
    EXPECT_EQ(Span(7, 11, 20), "uvwxyz    ");
    // Column 20 lies beyond the six letters written after the scroll, so its colour can only come
    // from the scroll's blank fill.
    EXPECT_EQ(AttrAt(20, 7), 0x1E);  // the scrolled-in row is blank in ConsoleAttr
    EXPECT_EQ(ConsoleColumn(), 7);
    EXPECT_EQ(ConsoleRow(), 3);
    // Everything around the window is as it was.
    EXPECT_EQ(ScreenRow(4), std::string(80, '.'));
    EXPECT_EQ(ScreenRow(8), std::string(80, '.'));
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(Span(row, 1, 10), std::string(10, '.')) << row;
        EXPECT_EQ(Span(row, 21, 80), std::string(60, '.')) << row;
    }
}

TEST_F(ConsoleScreenTest, WritingTheLastCellOfTheWindowScrollsAtOnce) {
    ConsoleSetWindow(1, 1, 80, 24);
    ConsoleGotoXY(80, 24);
    ConsoleWrite("Z");
    // There is no pending wrap: Z goes into row 24, the window scrolls at once and carries it to
    // row 23, and the cursor is already at the start of the new row.
    EXPECT_EQ(VideoCell(80, 23).ch, 'Z');
    EXPECT_EQ(ConsoleColumn(), 1);
    EXPECT_EQ(ConsoleRow(), 24);
}

TEST_F(ConsoleScreenTest, OneRowWindowScrollsItsOnlyRow) {
    FillWithDots();
    ConsoleSetWindow(1, 3, 80, 3);
    // The 80th 'a' scrolls the only row away, so the five letters start on a blank row instead of
    // overwriting the first five.
    ConsoleWrite(std::string(80, 'a') + "bcdef");
    EXPECT_EQ(ScreenRow(3), "bcdef" + std::string(75, ' '));
    // The line feed has no lower row to go to, so it scrolls and wipes "bcdef" before X is
    // written.
    ConsoleWrite("\r\nX");
    EXPECT_EQ(ScreenRow(3), "X" + std::string(79, ' '));
    EXPECT_EQ(ScreenRow(2), std::string(80, '.'));
    EXPECT_EQ(ScreenRow(4), std::string(80, '.'));
}

TEST_F(ConsoleScreenTest, ControlBytes) {
    ConsoleSetWindow(5, 1, 80, 24);
    ConsoleWrite("\b\bAB\b");  // BS stops at the window's left edge and erases nothing
    EXPECT_EQ(Span(1, 5, 6), "AB");
    EXPECT_EQ(ConsoleColumn(), 2);
    // The earlier backspace left the cursor on B, so C replaces B; after the return D replaces A,
    // which gives "DC".
    ConsoleWrite("C\rD");  // CR: the window's first column
    EXPECT_EQ(Span(1, 5, 6), "DC");
    ConsoleWrite("\nE");  // LF: down one row, same column
    // D left the cursor in window column 2, which is screen column 6 because the window starts at
    // 5.
    EXPECT_EQ(VideoCell(6, 2).ch, 'E');
    ConsoleWrite("\a");  // BEL: a beep, nothing drawn, no movement
    EXPECT_EQ(backend.bells, 1);
    EXPECT_EQ(ConsoleColumn(), 3);
    EXPECT_EQ(VideoCell(7, 2).ch, ' ');
}

TEST_F(ConsoleScreenTest, EveryOtherByteIsAGlyph) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        // The four bytes left out are the ones that move the cursor or beep. The other 252 take
        // three full rows and 12 cells, so nothing scrolls and each index maps straight to a cell:
        // 80 is column 1 of row 2.
        if (b != 0x07 && b != 0x08 && b != 0x0A && b != 0x0D) bytes.push_back(static_cast<char>(b));
    }
    ConsoleWrite(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int column = static_cast<int>(i % 80) + 1, row = static_cast<int>(i / 80) + 1;
        EXPECT_EQ(VideoCell(column, row).ch, static_cast<uint8_t>(bytes[i])) << i;
    }
}

TEST_F(ConsoleScreenTest, ClearAndClearToEndStayInsideTheWindow) {
    FillWithDots();
    ConsoleSetWindow(3, 2, 10, 4);
    ConsoleAttr() = 0x4F;
    // The cursor is moved off the corner first, so that the checks below show that clearing homes
    // it.
    ConsoleGotoXY(4, 2);
    ConsoleClear();
    EXPECT_EQ(ConsoleColumn(), 1);
    EXPECT_EQ(ConsoleRow(), 1);
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(ScreenRow(row), ".." + std::string(8, ' ') + std::string(70, '.')) << row;
        EXPECT_EQ(AttrAt(3, row), 0x4F);
        EXPECT_EQ(AttrAt(10, row), 0x4F);
        EXPECT_EQ(AttrAt(11, row), 0x07);
    }
    EXPECT_EQ(ScreenRow(1), std::string(80, '.'));
    EXPECT_EQ(ScreenRow(5), std::string(80, '.'));

    // Eight characters fill the 8-column window row exactly, so the cursor is already on the next
    // row when the digits come.
    ConsoleWrite("ABCDEFGH");
    ConsoleWrite("12345");  // wraps into window row 2
    ConsoleGotoXY(3, 2);
    ConsoleAttr() = 0x20;
    ConsoleClearEol();
    // Window column 3 is screen column 5: "12" to its left stays, and the blanks stop at column
    // 10, the window's right edge, not the screen's.
    EXPECT_EQ(Span(3, 1, 12), "..12" + std::string(6, ' ') + "..");
    EXPECT_EQ(AttrAt(5, 3), 0x20);
    EXPECT_EQ(AttrAt(10, 3), 0x20);
    EXPECT_EQ(ConsoleColumn(), 3);
    EXPECT_EQ(ConsoleRow(), 2);
}

TEST_F(ConsoleScreenTest, RowTwentyFiveIsUntouchedByTheUsualWindow) {
    ConsoleSetWindow(1, 1, 80, 24);
    ConsoleGotoXY(7, 3);
    const std::string status = "STATUS";
    for (std::size_t i = 0; i < status.size(); ++i) {
        VideoPutCell(static_cast<int>(i) + 1, 25, static_cast<uint8_t>(status[i]), 0x5E);
    }
    EXPECT_EQ(ConsoleColumn(), 7);  // direct writes never move the cursor
    EXPECT_EQ(ConsoleRow(), 3);
    // From row 3, 21 line ends reach row 24 and the other 19 scroll, so row 25 is tested against
    // real scrolling as well as the clear.
    for (int i = 0; i < 40; ++i) ConsoleWrite("line\r\n");
    ConsoleClear();
    EXPECT_EQ(Span(25, 1, 6), "STATUS");
    EXPECT_EQ(AttrAt(1, 25), 0x5E);
}

TEST_F(ConsoleScreenTest, AWindowDownToRowTwentyFiveScrollsIt) {
    VideoPutCell(1, 25, 'S', 0x5E);
    ConsoleSetWindow(1, 2, 80, 25);
    // Window row 24 is screen row 25 because the window starts at row 2, so the line feed below
    // has to scroll.
    ConsoleGotoXY(1, 24);
    ConsoleWrite("\n");
    EXPECT_EQ(VideoCell(1, 24).ch, 'S');
    EXPECT_EQ(VideoCell(1, 25).ch, ' ');
}

TEST_F(ConsoleScreenTest, DirectCellsOutsideTheScreenAreDropped) {
    // Each position is just one step outside an edge. Counted row by row from 0, (81,25) and
    // (1,26) would both be cell 2000, one past the end, and (0,1) would be -1.
    VideoPutCell(81, 25, 'X', 0x07);
    VideoPutCell(0, 1, 'X', 0x07);
    VideoPutCell(1, 26, 'X', 0x07);
    for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    // Reading outside the screen gives a blank cell, not the first cell of the next row.
    EXPECT_EQ(VideoCell(81, 1), kBlankCell);
}

TEST_F(ConsoleScreenTest, WindowValidation) {
    struct Case {
        int left, top, right, bottom;
        bool valid;
    };
    // Edges are inclusive, so a window of a single cell is valid. Crossed edges or an edge off the
    // screen make the whole call a no-op; nothing is clamped.
    const Case cases[] = {
        {1, 1, 80, 25, true},   {1, 1, 80, 24, true},   {1, 2, 80, 25, true}, {5, 5, 5, 5, true},
        {80, 25, 80, 25, true}, {10, 3, 9, 8, false},   {1, 9, 80, 8, false}, {0, 1, 80, 24, false},
        {1, 0, 80, 24, false},  {1, 1, 0, 24, false},   {1, 1, 80, 0, false}, {1, 1, 81, 24, false},
        {1, 1, 80, 26, false},  {-1, 1, 80, 24, false},
    };
    for (const Case& c : cases) {
        ResetConsole();
        // A window and cursor unlike the defaults show the difference between a refused call,
        // which keeps both, and an accepted one, which homes the cursor.
        ConsoleSetWindow(2, 3, 70, 20);
        ConsoleGotoXY(4, 5);
        ConsoleSetWindow(c.left, c.top, c.right, c.bottom);
        const TextWindow& w = TheScreen().window;
        std::string label = std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                            std::to_string(c.right) + "," + std::to_string(c.bottom);
        if (c.valid) {
            EXPECT_EQ(w.left, c.left) << label;
            EXPECT_EQ(w.top, c.top) << label;
            EXPECT_EQ(w.right, c.right) << label;
            EXPECT_EQ(w.bottom, c.bottom) << label;
            EXPECT_EQ(ConsoleColumn(), 1) << label;
            EXPECT_EQ(ConsoleRow(), 1) << label;
        } else {
            EXPECT_EQ(w.left, 2) << label;
            EXPECT_EQ(w.top, 3) << label;
            EXPECT_EQ(w.right, 70) << label;
            EXPECT_EQ(w.bottom, 20) << label;
            EXPECT_EQ(ConsoleColumn(), 4) << label;
            EXPECT_EQ(ConsoleRow(), 5) << label;
        }
    }
}

TEST_F(ConsoleScreenTest, GotoIsWindowRelativeAndIgnoresPositionsOutside) {
    ConsoleSetWindow(11, 5, 20, 9);  // 10 x 5
    struct Case {
        int column, row;
        bool moves;
    };
    // The last case is a real screen position but outside the 10 x 5 window, so it is ignored too.
    const Case cases[] = {
        {1, 1, true},   {10, 5, true}, {3, 4, true},   {0, 1, false},   {1, 0, false},
        {11, 1, false}, {1, 6, false}, {-1, 2, false}, {80, 25, false},
    };
    for (const Case& c : cases) {
        // Parking at 2,2 gives a refused move a known place to stay.
        ConsoleGotoXY(2, 2);
        ConsoleGotoXY(c.column, c.row);
        int expected_column = c.moves ? c.column : 2;
        int expected_row = c.moves ? c.row : 2;
        EXPECT_EQ(ConsoleColumn(), expected_column) << c.column << "," << c.row;
        EXPECT_EQ(ConsoleRow(), expected_row) << c.column << "," << c.row;
        // The stored cursor is in screen coordinates: window column 10 is 10 + 10 = 20, the right
        // edge.
        EXPECT_EQ(TheScreen().cursor_x, 10 + expected_column);
        EXPECT_EQ(TheScreen().cursor_y, 4 + expected_row);
    }
}

TEST_F(ConsoleScreenTest, AttributeBits) {
    ConsoleAttr() = 0x9F;  // blink, blue background, white
    ConsoleSetFore(12);
    // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink. Setting the foreground
    // keeps only the background: 0x9F leaves 0x10, and colour 12 makes it 0x1C.
    EXPECT_EQ(ConsoleAttr(), 0x1C);  // blink cleared, background kept
    ConsoleAttr() = 0x8F;
    ConsoleSetBack(9);  // 9 mod 8 = 1; foreground and blink kept
    EXPECT_EQ(ConsoleAttr(), 0x9F);
    ConsoleSetBack(15);
    // 15 mod 8 is 7, which fills bits 4-6; blink was already set, so 0x9F becomes 0xFF.
    EXPECT_EQ(ConsoleAttr(), 0xFF);
    ConsoleSetFore(0);
    ConsoleSetBack(0);
    EXPECT_EQ(ConsoleAttr(), 0x00);
    ConsoleAttr() = 0x3A;
    ConsoleWrite("x");
    EXPECT_EQ(AttrAt(1, 1), 0x3A);
}

TEST_F(ConsoleScreenTest, ACursorStoredOutsideTheWindowIsBroughtBackIn) {
    ConsoleSetWindow(11, 5, 20, 9);
    TheScreen().cursor_x = 3;  // the screen is public memory
    TheScreen().cursor_y = 25;
    ConsoleWrite("A");
    // Each coordinate is moved to the nearest edge on its own: column 3 to 11, row 25 to 9.
    EXPECT_EQ(VideoCell(11, 9).ch, 'A');
    EXPECT_EQ(VideoCell(3, 25).ch, ' ');
}

}  // namespace
