// The terminal renderer: what it sends for a picture, for a change, for colours, for a
// terminal smaller than the screen, and when it gives the terminal back.
#include "platform/terminal/terminal_painter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ECMA-48 control strings as terminfo gives them for xterm.
TerminalCaps Caps8() {
    return TerminalCaps::Ansi();
}
TerminalCaps Caps16() {
    TerminalCaps caps = TerminalCaps::Ansi();
    caps.colours = 16;
    caps.setaf = "\x1B[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    caps.setab = "\x1B[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
    return caps;
}

ScreenState Blank(uint8_t attr = 0x07) {
    ScreenState screen;
    for (auto& row : screen.cells) {
        for (Cell& cell : row) cell = Cell{' ', attr};
    }
    return screen;
}

void Put(ScreenState& screen, int column, int row, const std::string& text, uint8_t attr) {
    for (char c : text) screen.cells[row - 1][column++ - 1] = Cell{static_cast<uint8_t>(c), attr};
}

int Count(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(TerminalPainter, DrawsEveryCellFirstThenOnlyWhatChanged) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    const std::string first = painter.Paint(screen, 25, 80);
    EXPECT_EQ(Count(first, " "), 80 * 25);
    EXPECT_EQ(Count(first, "\x1B[0m"), 1) << "one colour for a one-colour screen";

    EXPECT_EQ(painter.Paint(screen, 25, 80), "") << "nothing changed, nothing sent";

    Put(screen, 5, 3, "\xC4\xC4", 0x07);
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\x1B[3;5H\u2500\u2500\x1B[1;1H");
}

TEST(TerminalPainter, SendsAColourOnlyWhenItChanges) {
    TerminalPainter painter(Caps16());
    ScreenState screen = Blank();
    painter.Paint(screen, 25, 80);
    Put(screen, 1, 2, "ab", 0x1E);  // yellow on blue
    Put(screen, 3, 2, "c", 0x1C);   // light red on blue
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\x1B[2;1H\x1B[93m\x1B[44mab\x1B[91mc\x1B[1;1H");
}

// Each PC attribute, painted on a fresh terminal: the colours sent for it.
std::string ColoursFor(const TerminalCaps& caps, uint8_t attr) {
    TerminalPainter painter(caps);
    const std::string out = painter.Paint(Blank(attr), 1, 1);
    return out.substr(0, out.find(' '));
}

TEST(TerminalPainter, SixteenForegroundsAndEightBackgrounds) {
    const int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int back = 0; back < 8; ++back) {
        for (int fore = 0; fore < 16; ++fore) {
            const auto attr = static_cast<uint8_t>(back * 16 + fore);
            const int base = ansi_of_pc[fore & 7];
            const std::string setab = "\x1B[4" + std::to_string(ansi_of_pc[back]) + "m";
            const bool bright = fore >= 8;
            // 16 colours: the bright foregrounds are colours 8-15 (SGR 90-97).
            const std::string with16 =
                "\x1B[1;1H\x1B[0m\x1B[" + std::to_string((bright ? 90 : 30) + base) + "m" + setab;
            EXPECT_EQ(ColoursFor(Caps16(), attr), with16) << "attribute " << int{attr};
            // 8 colours: bold on colours 0-7.
            const std::string with8 = "\x1B[1;1H\x1B[0m" + std::string(bright ? "\x1B[1m" : "") +
                                      "\x1B[3" + std::to_string(base) + "m" + setab;
            EXPECT_EQ(ColoursFor(Caps8(), attr), with8) << "attribute " << int{attr};
        }
    }
}

TEST(TerminalPainter, BoldAndBlinkAreSwitchedOffWithEverything) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    painter.Paint(screen, 25, 80);
    Put(screen, 1, 1, "W", 0x0F);  // white: bold light grey
    Put(screen, 2, 1, "g", 0x07);  // light grey: bold must go
    Put(screen, 3, 1, "B", 0x87);  // blinking light grey
    Put(screen, 4, 1, "g", 0x07);
    EXPECT_EQ(painter.Paint(screen, 25, 80),
              "\x1B[1mW\x1B[0m\x1B[37m\x1B[40mg\x1B[5mB\x1B[0m\x1B[37m\x1B[40mg\x1B[1;1H");
}

TEST(TerminalPainter, GlyphsOfControlBytesAndNul) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    painter.Paint(screen, 25, 80);
    Put(screen, 1, 1, std::string("\x01\x00\x1B\x7F", 4), 0x07);
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\u263A \u2190\u2302\x1B[1;1H");
}

TEST(TerminalPainter, ClipsToASmallerTerminal) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    for (auto& row : screen.cells) {
        for (Cell& cell : row) cell.ch = 'x';
    }
    screen.cursor_x = 70;
    screen.cursor_y = 20;
    const std::string out = painter.Paint(screen, 10, 40);
    EXPECT_EQ(Count(out, "x"), 10 * 40);
    EXPECT_TRUE(out.ends_with("\x1B[10;40H\x1B[?25h")) << "cursor kept inside";
}

TEST(TerminalPainter, LeavesTheBottomRightCellWhenWritingItWouldScroll) {
    TerminalCaps caps = Caps8();
    caps.xenl = false;
    TerminalPainter painter(caps);
    ScreenState screen = Blank();
    screen.cells[24][79].ch = 'x';
    EXPECT_EQ(Count(painter.Paint(screen, 25, 80), "x"), 0);
    EXPECT_EQ(Count(TerminalPainter(Caps8()).Paint(screen, 25, 80), "x"), 1);
}

TEST(TerminalPainter, FollowsTheCursorAndItsVisibility) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    EXPECT_NE(painter.Paint(screen, 25, 80).find("\x1B[?25h"), std::string::npos);
    screen.cursor_x = 10;
    screen.cursor_y = 4;
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\x1B[4;10H");
    screen.cursor_start = 0x20;  // hidden
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\x1B[?25l");
    screen.cursor_start = 6;
    EXPECT_EQ(painter.Paint(screen, 25, 80), "\x1B[?25h");
}

TEST(TerminalPainter, InvalidateDrawsEverythingAgain) {
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    painter.Paint(screen, 25, 80);
    painter.Invalidate();
    EXPECT_EQ(Count(painter.Paint(screen, 25, 80), " "), 80 * 25);
}

TEST(TerminalPainter, FinishResetsAndLeavesTheCursorWhereTheProgramLeftIt) {
    const std::string reset = "\x1B[0m\x1B[39;49m\x1B[?25h";
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank(0x0F);
    Put(screen, 1, 25, "status", 0x1F);  // the status line stays on the last row
    Put(screen, 1, 9, "help", 0x0F);
    screen.cursor_x = 1, screen.cursor_y = 10;  // after a line end: the prompt goes there
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + "\x1B[10;1H");

    screen.cursor_x = 5, screen.cursor_y = 12;  // inside a line: the next line
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + "\x1B[13;1H");

    screen.cursor_x = 7, screen.cursor_y = 25;  // on the last line: a new line under it
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + "\x1B[25;1H\r\n");

    screen.cursor_x = 1, screen.cursor_y = 10;  // below a smaller terminal
    painter.Paint(screen, 6, 20);
    EXPECT_EQ(painter.Finish(6, 20), reset + "\x1B[6;1H\r\n");

    TerminalPainter untouched(Caps8());
    EXPECT_EQ(untouched.Finish(25, 80), reset + "\x1B[1;1H");
}

}  // namespace
