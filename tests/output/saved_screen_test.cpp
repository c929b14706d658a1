#include "door/output/saved_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "output/output_fixture.h"

namespace {

using SavedScreenTest = OutputTest;

// A small screen in the window, then something else drawn over it and the status row.
class RepaintTest : public SavedScreenTest {
  protected:
    void SetUp() override {
        SavedScreenTest::SetUp();
        VideoPutCell(1, 1, 'H', 0x0C);
        VideoPutCell(2, 1, 'i', 0x0C);
        VideoPutCell(20, 1, 'x', 0x17);
        VideoPutCell(2, 2, 0x1B, 0x1F);  // a control byte typed in a chat, on blue
        VideoPutCell(5, 3, ' ', 0x40);
        VideoPutCell(6, 3, ' ', 0x40);
        VideoPutCell(79, 24, 'y', 0x07);
        VideoPutCell(80, 24, 'z', 0x07);
        ConsoleGotoXY(3, 5);
        ConsoleAttr() = 0x0E;
        DoorState.CurrentFore = 14;
        DoorState.LineCount = 5;
        copy_ = DoorSaveScreen();
        for (int row = 1; row <= kScreenRows; ++row) window_.push_back(ScreenRow(row));
        FillScreen('#', 0x5D);
        ConsoleGotoXY(9, 9);
        ConsoleAttr() = 0x0D;
        DoorState.CurrentFore = 13;
        DoorState.CurrentBack = 2;
        DoorState.LineCount = 20;
    }

    // The local window, cursor and colours are back; the status row is left alone.
    void ExpectLocalScreenBack() {
        for (int row = 1; row < kScreenRows; ++row) {
            EXPECT_EQ(ScreenRow(row), window_[row - 1]) << "row " << row;
        }
        EXPECT_EQ(VideoCell(1, 1), (Cell{'H', 0x0C}));
        EXPECT_EQ(VideoCell(5, 3), (Cell{' ', 0x40}));
        EXPECT_EQ(VideoCell(1, 25), (Cell{'#', 0x5D}));
        EXPECT_EQ(Column(), 3);
        EXPECT_EQ(Row(), 5);
        EXPECT_EQ(ConsoleAttr(), 0x0E);
        EXPECT_EQ(DoorState.CurrentFore, 14);
        EXPECT_EQ(DoorState.CurrentBack, 0);
        EXPECT_EQ(DoorState.LineCount, 5);
    }

    SavedScreen copy_{};
    std::vector<std::string> window_;
};

// Erase on black, then only the cells the erase did not leave right, each colour change
// once; a long gap is jumped, a control byte goes out as a blank, the bottom right cell is
// never written (it would scroll an ANSI-BBS terminal); then the cursor and its colour.
TEST_F(RepaintTest, WithAnsiTheCallerGetsTheWindowCellByCell) {
    DoorRepaintScreen(copy_);
    EXPECT_EQ(line.sent,
              "\x1B[0;37;40m\x1B[2J"
              "\x1B[1;1H\x1B[1;31mHi\x1B[1;20H\x1B[0;37;44mx"
              "\x1B[2;2H "
              "\x1B[3;5H\x1B[41m  "
              "\x1B[24;79H\x1B[40my"
              "\x1B[5;3H\x1B[1;33m");
    ExpectLocalScreenBack();
}

// Without ANSI the caller's screen is running text: the rows from the first that holds
// anything, up to the cursor.
TEST_F(RepaintTest, WithoutAnsiTheCallerGetsTheTextUpToTheCursor) {
    DoorState.AnsiOn = 0;
    DoorRepaintScreen(copy_);
    EXPECT_EQ(line.sent, "Hi                 x\r\n\r\n\r\n\r\n  ");
    ExpectLocalScreenBack();
}

TEST_F(RepaintTest, InLocalModeOnlyTheLocalScreen) {
    DoorState.LocalMode = 1;
    DoorRepaintScreen(copy_);
    EXPECT_EQ(line.sent, "");
    ExpectLocalScreenBack();
}

}  // namespace
