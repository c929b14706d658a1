// The terminal renderer: what it sends for a picture, for a change, for colours, for a
// terminal smaller than the screen, and when it gives the terminal back.
#include "platform/terminal/terminal_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/screen.h"
#include "platform/terminal/monitor_protocol.h"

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
    MarkRowWritten(screen, row);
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

// The painter looks again only at rows written since its last picture: every way of
// writing the video memory must say which rows it wrote, or its change is never drawn.
TEST(TerminalPainter, EveryWriterOfVideoMemoryIsDrawnAtTheNextPaint) {
    struct Writer {
        const char* name;
        std::function<void()> write;
        const char* drawn;  // what the next picture must hold
    };
    const Writer writers[] = {
        {"VideoPutCell", [] { VideoPutCell(7, 4, 'Q', 0x07); }, "Q"},
        {"VideoFill",
         [] {
             VideoFill(9, 3, 5, Cell{'Q', 0x07});
         },
         "QQQ"},
        {"ConsoleWrite", [] { ConsoleWrite("QZ"); }, "QZ"},
        {"a wrap and a scroll",
         [] {
             ConsoleGotoXY(80, 25);
             ConsoleWrite("QZ");
         },
         "Z"},
        {"VideoScrollUp",
         [] {
             VideoScrollUp(TextWindow{1, 1, 80, 12}, Cell{'Z', 0x07});
         },
         "Z"},
        {"ResetScreen", [] { ResetScreen(); }, "\x1B[12;1H  "},
    };
    for (const Writer& writer : writers) {
        ResetConsole();
        ConsoleGotoXY(1, 12);
        ConsoleWrite("ab");
        TerminalPainter painter(Caps8());
        painter.Paint(TheScreen(), 25, 80);
        EXPECT_EQ(painter.Paint(TheScreen(), 25, 80), "") << writer.name;
        writer.write();
        EXPECT_NE(painter.Paint(TheScreen(), 25, 80).find(writer.drawn), std::string::npos)
            << writer.name;
        EXPECT_EQ(painter.Paint(TheScreen(), 25, 80), "") << writer.name << ": drawn once";
    }
    ResetConsole();

    // The monitor's copy of a door's screen, written row by row from the socket.
    ScreenState copy = Blank();
    TerminalPainter painter(Caps8());
    painter.Paint(copy, 25, 80);
    std::string message;
    ScreenState door = Blank();
    Put(door, 1, 6, "Q", 0x07);
    monitor::AppendRow(message, door, 5);
    const auto* payload = reinterpret_cast<const uint8_t*>(message.data()) + monitor::kHeaderBytes;
    ASSERT_TRUE(monitor::ApplyToScreen(monitor::Type::Row, payload,
                                       message.size() - monitor::kHeaderBytes, copy));
    EXPECT_NE(painter.Paint(copy, 25, 80).find('Q'), std::string::npos);
}

// The usual cursor placement is filled in by hand; terminfo's interpreter, given the same
// placement written another way, must agree.
TEST(FormatCap, TheUsualCursorPlacementAsTerminfoFillsItIn) {
    const std::string cup(kEcmaCursorPlacement);
    const std::string same_by_arithmetic = "\x1B[%p1%{1}%+%d;%p2%{1}%+%dH";
    for (auto [row, column] : {std::pair{0, 0}, {24, 79}, {9, 99}, {199, 7}, {0, 1000}}) {
        EXPECT_EQ(FormatCap(cup, row, column), FormatCap(same_by_arithmetic, row, column))
            << row << "," << column;
    }
    EXPECT_EQ(FormatCap(cup, 2, 4), "\x1B[3;5H");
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

// A terminal that understands what the painter sends with Caps8(): cursor moves, clear to
// the end of the line and ASCII text; colours and cursor visibility are passed over.
struct MiniTerminal {
    MiniTerminal(int height, int width) : rows(height, std::string(width, '.')) {}
    void Apply(const std::string& out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\x1B') {
                std::size_t end = out.find_first_of("HmKhl", i);
                const std::string sequence = out.substr(i + 2, end - i - 2);
                if (out[end] == 'H') {
                    row = std::stoi(sequence) - 1;
                    column = std::stoi(sequence.substr(sequence.find(';') + 1)) - 1;
                } else if (out[end] == 'K') {
                    rows[row].replace(column, std::string::npos, rows[row].size() - column, ' ');
                }
                i = end;
            } else if (out[i] == '\r') {
                column = 0;
            } else if (out[i] == '\n') {
                ++row;
            } else {
                rows[row][column++] = out[i];
            }
        }
    }
    std::vector<std::string> rows;
    int row = 0, column = 0;
};

// Rows labelled with their number, the status line on row 25 out of the text window.
ScreenState DoorScreen() {
    ScreenState screen = Blank();
    for (int row = 1; row <= 24; ++row) Put(screen, 1, row, "row" + std::to_string(row), 0x07);
    Put(screen, 1, 25, "status", 0x5E);
    screen.window.bottom = 24;
    return screen;
}

TEST(TerminalPainter, AShortTerminalKeepsTheStatusLineAndTheCursorsRow) {
    TerminalPainter painter(Caps8());
    MiniTerminal terminal(10, 20);
    ScreenState screen = DoorScreen();
    screen.cursor_x = 3, screen.cursor_y = 20;
    terminal.Apply(painter.Paint(screen, 10, 20));
    EXPECT_EQ(terminal.rows[0].substr(0, 5), "row12");
    EXPECT_EQ(terminal.rows[8].substr(0, 5), "row20");
    EXPECT_EQ(terminal.rows[9].substr(0, 6), "status");
    EXPECT_EQ(std::pair(terminal.row, terminal.column), std::pair(8, 2));

    screen.cursor_y = 18;  // the view ends at the cursor's row
    terminal.Apply(painter.Paint(screen, 10, 20));
    EXPECT_EQ(terminal.rows[0].substr(0, 5), "row10");
    EXPECT_EQ(terminal.row, 8);

    screen.cursor_y = 5;  // near the top: the view starts at the top
    terminal.Apply(painter.Paint(screen, 10, 20));
    EXPECT_EQ(terminal.rows[0].substr(0, 5), "row1 ");
    EXPECT_EQ(terminal.rows[8].substr(0, 5), "row9 ");
    EXPECT_EQ(terminal.rows[9].substr(0, 6), "status");
    EXPECT_EQ(terminal.row, 4);

    MiniTerminal one_row(1, 20);  // only the status line fits
    TerminalPainter small(Caps8());
    one_row.Apply(small.Paint(screen, 1, 20));
    EXPECT_EQ(one_row.rows[0].substr(0, 6), "status");
}

TEST(TerminalPainter, WithoutAStatusLineAShortTerminalShowsTheRowsAroundTheCursor) {
    TerminalPainter painter(Caps8());
    MiniTerminal terminal(24, 80);
    ScreenState screen = DoorScreen();
    screen.window.bottom = 25;  // before the door's start-up: all 25 rows are text
    screen.cursor_y = 25;
    terminal.Apply(painter.Paint(screen, 24, 80));
    EXPECT_EQ(terminal.rows[0].substr(0, 5), "row2 ");
    EXPECT_EQ(terminal.rows[23].substr(0, 6), "status");
}

TEST(TerminalPainter, FinishClearsTheStatusRowAndLeavesTheCursorBelowTheOutput) {
    const std::string reset = "\x1B[0m\x1B[39;49m\x1B[?25h";
    const std::string clear_status = "\x1B[25;1H\x1B[K";
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    screen.window.bottom = 24;
    Put(screen, 1, 25, "status", 0x5E);
    Put(screen, 1, 9, "help", 0x0F);
    screen.cursor_x = 1, screen.cursor_y = 10;  // after a line end: the prompt goes there
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + clear_status + "\x1B[10;1H");

    screen.cursor_x = 5, screen.cursor_y = 12;  // inside a line: the next line
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + clear_status + "\x1B[13;1H");

    screen.cursor_x = 30, screen.cursor_y = 2;  // the cursor above the output: below it
    Put(screen, 1, 15, "menu", 0x0F);
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + clear_status + "\x1B[16;1H");

    screen.cursor_x = 7, screen.cursor_y = 24;  // on the window's last line: the status row
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + clear_status + "\x1B[25;1H");

    screen.cursor_x = 1, screen.cursor_y = 10;  // a short terminal: its last row is the status
    painter.Paint(screen, 6, 20);
    EXPECT_EQ(painter.Finish(6, 20), reset + "\x1B[6;1H\x1B[K" + "\x1B[5;1H");

    TerminalPainter untouched(Caps8());
    EXPECT_EQ(untouched.Finish(25, 80), reset + "\x1B[1;1H");
}

TEST(TerminalPainter, FinishWithoutAStatusLineKeepsTheLastRowAndMakesALineUnderIt) {
    const std::string reset = "\x1B[0m\x1B[39;49m\x1B[?25h";
    TerminalPainter painter(Caps8());
    ScreenState screen = Blank();
    Put(screen, 1, 25, "help", 0x07);  // the help screen's last line, no status line
    screen.cursor_x = 7, screen.cursor_y = 25;
    painter.Paint(screen, 25, 80);
    EXPECT_EQ(painter.Finish(25, 80), reset + "\x1B[25;1H\r\n");
}

}  // namespace
