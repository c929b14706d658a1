#include "viewer/menu_screen.h"

#include "door/output/ansi_control.h"
#include "door/state/door_state.h"
#include "viewer_fixture.h"

namespace {

using MenuScreenTest = ViewerTest;

constexpr uint8_t kDark = 0xB2, kMedium = 0xB1, kLight = 0xB0;

bool IsShade(uint8_t ch) {
    return ch == kDark || ch == kMedium || ch == kLight;
}

TEST_F(MenuScreenTest, TextsStandAtTheirColumns) {
    ShowMenu();
    const struct {
        int row, column;
        const char* text;
    } texts[] = {
        {2, 36, "Quorbel - Ver  1.1 DOS 09.09.97"},
        {4, 36, "Display's mailer history information for:"},
        {5, 36, "FrontDoor, Intermail, and MainDoor."},
        {11, 29, "<I>nbound Traffic "},
        {12, 29, "<O>utbound Traffic "},
        {13, 29, "<Q>uit to BBS "},
        {20, 27, "Make your selection please: "},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(ScreenRow(t.row).substr(static_cast<std::size_t>(t.column - 1), strlen(t.text)),
                  t.text)
            << "row " << t.row;
    }
    EXPECT_EQ(AttrAt(36, 2), 0x0B);
    EXPECT_EQ(AttrAt(51, 2), 0x0C);  // version digits light red, dots red
    EXPECT_EQ(AttrAt(52, 2), 0x04);
    EXPECT_EQ(AttrAt(30, 11), 0x0C);  // the key letter
    EXPECT_EQ(AttrAt(31, 11), 0x04);
    EXPECT_EQ(ConsoleColumn(), 55);  // after the prompt
    EXPECT_EQ(ConsoleRow(), 20);
}

TEST_F(MenuScreenTest, CreditLinesHaveTheirColours) {
    ShowMenu();
    EXPECT_EQ(AttrAt(36, 6), 0x09);
    // The name: the first letter of each word light red, the other letters red.
    const std::string name_row = ScreenRow(7);
    for (int column = 36; column <= kScreenColumns; ++column) {
        if (name_row[static_cast<std::size_t>(column - 1)] == ' ') continue;
        bool initial = name_row[static_cast<std::size_t>(column - 2)] == ' ';
        EXPECT_EQ(AttrAt(column, 7), initial ? 0x0C : 0x04) << "column " << column;
    }
    EXPECT_NE(ScreenRow(8)[35], ' ');
    EXPECT_EQ(AttrAt(36, 8), 0x08);
}

// The picture keeps to its place: grey (with the red block) on rows 1 to 6 within columns
// 4 to 31, brown from row 7 within the strokes' and the stem's columns; each run is dark at
// its left edge and light at its right edge.
TEST_F(MenuScreenTest, PictureStaysWithinItsBounds) {
    ShowMenu();
    for (int row = 1; row <= 17; ++row) {
        int last_picture_column = row <= 6 ? 31 : row <= 9 ? 23 : row == 10 ? 17 : 15;
        int text_column = row >= 11 && row <= 13 ? 29 : 36;
        for (int column = 1; column < text_column; ++column) {
            uint8_t ch = static_cast<uint8_t>(ScreenRow(row)[static_cast<std::size_t>(column - 1)]);
            if (column > last_picture_column || column < (row <= 6 ? 4 : 11)) {
                EXPECT_EQ(ch, ' ') << "column " << column << " row " << row;
                continue;
            }
            if (ch == ' ') continue;
            ASSERT_TRUE(IsShade(ch)) << "column " << column << " row " << row;
            uint8_t attr = AttrAt(column, row);
            bool red_block = (row <= 2 && column >= 21 && column <= 25) ||
                             ((row == 3 || row == 4) && column == 25);
            uint8_t expected = row <= 6 ? (red_block ? 0x04 : 0x07) : 0x06;
            EXPECT_EQ(attr, expected) << "column " << column << " row " << row;
            if (row == 6) {
                EXPECT_EQ(ch, kLight);
            }
            if (row >= 7 && row <= 9 && column > 15) {
                EXPECT_GE(column, 18);
            }
        }
    }
}

TEST_F(MenuScreenTest, ShadeRunsAreDarkOnTheLeftAndLightOnTheRight) {
    ShowMenu();
    for (int row = 1; row <= 17; ++row) {
        const std::string text = ScreenRow(row);
        auto shade_at = [&](int column) {
            return column >= 1 && column <= 34 &&
                   IsShade(static_cast<uint8_t>(text[static_cast<std::size_t>(column - 1)]));
        };
        for (int column = 1; column <= 34; ++column) {
            if (!shade_at(column) || row == 6) continue;
            uint8_t ch = static_cast<uint8_t>(text[static_cast<std::size_t>(column - 1)]);
            bool left_edge = !shade_at(column - 1);
            bool right_edge = !shade_at(column + 1);
            if (left_edge) {
                EXPECT_EQ(ch, kDark) << "column " << column << " row " << row;
            }
            if (right_edge && !left_edge) {
                EXPECT_EQ(ch, kLight) << "column " << column << " row " << row;
            }
            if (!left_edge && !right_edge) {
                EXPECT_EQ(ch, kMedium) << "column " << column << " row " << row;
            }
        }
    }
}

TEST_F(MenuScreenTest, SpinnerTurnsAtTheCursorUntilAKeyComes) {
    DoorState.IdleLimitMinutes = 5;
    DoorGotoXY(10, 3);
    spinner_clock.on_wait = [&](std::size_t turn) {
        if (turn == 6) CallerTypes("k");
    };
    EXPECT_EQ(SpinWaitKey(40), 'k');
    EXPECT_EQ(spinner_clock.sleeps, std::vector<uint32_t>(6, 40));
    // Each turn: the character, the cursor back, the wait, the cursor back.
    const std::string back = "\x1B[3;10H";
    EXPECT_NE(line.sent.find("\xB3" + back + back + "/" + back + back + "\xC4" + back + back +
                             "\\" + back + back + "\xB3" + back + back + "/" + back + back),
              std::string::npos);
    EXPECT_EQ(ScreenRow(3)[9], '/');  // the last character stays, with the cursor on it
    EXPECT_EQ(ConsoleColumn(), 10);
    EXPECT_EQ(ConsoleRow(), 3);
}

TEST_F(MenuScreenTest, SpinnerWithoutAnsiRunsOnAsText) {
    DoorState.AnsiOn = 0;
    DoorState.IdleLimitMinutes = 5;
    spinner_clock.on_wait = [&](std::size_t turn) {
        if (turn == 5) CallerTypes("k");
    };
    EXPECT_EQ(SpinWaitKey(40), 'k');
    EXPECT_EQ(line.sent, "\xB3/\xC4\\\xB3");
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "\xB3/\xC4\\\xB3");
}

// The spinner's bytes over the simulated clock, on lines of the drop file's rates: below
// 19200 under a quarter of what the line carries (bits / 10 bytes a second), counted as a
// UTF-8 line carries them (the vertical and horizontal bar take three bytes there); from
// 19200 on the frame of fast lines, as before. The picture is the same at every rate.
TEST_F(MenuScreenTest, SpinnerKeepsToAQuarterOfASlowLine) {
    constexpr std::size_t kTurns = 200;
    const struct {
        uint32_t rate;
        const char* first_frames;  // what the line carries first
    } cases[] = {
        {300, "\xB3\x08"},
        {2400, "\xB3\x08/\x08"},
        {9600, "\xB3\x08/\x08\xC4\x08\\\x08"},
        {19200, "\xB3\x1B[20;55H\x1B[20;55H/\x1B[20;55H\x1B[20;55H"},
        {38400, "\xB3\x1B[20;55H\x1B[20;55H/\x1B[20;55H\x1B[20;55H"},
        // Rates above 65535 as they are (460800 is no 2048, 230400 no 33792).
        {230400, "\xB3\x1B[20;55H\x1B[20;55H/\x1B[20;55H\x1B[20;55H"},
        {460800, "\xB3\x1B[20;55H\x1B[20;55H/\x1B[20;55H\x1B[20;55H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Restart();
        DoorState.BaudRate = c.rate;
        DoorState.IdleLimitMinutes = 5;
        DoorGotoXY(55, 20);
        line.sent.clear();
        spinner_clock.on_wait = [&](std::size_t turn) {
            if (turn == kTurns) CallerTypes("k");
        };
        EXPECT_EQ(SpinWaitKey(40), 'k');
        EXPECT_EQ(line.sent.rfind(c.first_frames, 0), 0u);
        std::size_t wide = 0;
        for (char ch : line.sent) wide += ch == '\xB3' || ch == '\xC4';
        const double seconds = spinner_clock.slept_ms / 1000.0;
        const double per_second = static_cast<double>(line.sent.size() + 2 * wide) / seconds;
        if (c.rate < 19200) {
            EXPECT_LT(per_second, c.rate / 10.0 / 4.0);
        } else {
            EXPECT_EQ(line.sent.size(), kTurns * 17);
        }
        EXPECT_TRUE(ScreenRow(20)[54] == '\xB3' || ScreenRow(20)[54] == '/' ||
                    ScreenRow(20)[54] == '\xC4' || ScreenRow(20)[54] == '\\');
        EXPECT_EQ(ScreenRow(20)[55], ' ');
        EXPECT_EQ(ConsoleColumn(), 55);
        EXPECT_EQ(ConsoleRow(), 20);
    }
}

TEST_F(MenuScreenTest, AnyKeyEndsTheEndPromptAndLastKeyStays) {
    LastKey = 'N';
    CallerTypes("z");
    PressEnter();
    EXPECT_EQ(ScreenRow(23), Row({{29, "Press <ENTER> to continue\xB3"}}));
    EXPECT_EQ(LastKey, 'N');
    EXPECT_TRUE(line.incoming.empty());
}

TEST_F(MenuScreenTest, NobodyTypingEndsTheCallThroughTheInactivityLimit) {
    DoorState.IdleLimitMinutes = 5;
    EXPECT_HALT(SpinWaitKey(40), 0);
    EXPECT_NE(line.sent.find("No activity in"), std::string::npos);
    EXPECT_GE(spinner_clock.slept_ms, 300000u);
}

}  // namespace
