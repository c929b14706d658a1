// The real program on a pseudo-terminal: the help screen, what is left on the terminal
// afterwards, and the break key and SIGTERM while the door waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

using e2e::Colours;
using e2e::ConsoleMode;
using e2e::DoorProcess;
using e2e::LaunchOptions;

constexpr int kTimeoutMs = 10000;
constexpr int kWhite = 15, kBlack = 0;

const char* const kHelpLines[] = {
    "         Quorbel - version 1.1",
    "         ----------------------",
    " ",
    "/?   - This screen ",
    "/B#  - Sets the locked baud rate to #, ex. quorbel.exe /B57600 ",
    "/D?  - Path to where the Drop file is found, ex. quorbel.exe /Dc:\\bbs ",
    "/L   - Local Mode ",
    "/Nx  - x is the node number, ex. quorbel.exe /N1 ",
    "/Hx  - Used for passing a hot OS/2 com handle to door",
};
constexpr int kHelpRows = 9;

std::string Padded(const std::string& text, int columns = 80) {
    return text + std::string(columns - static_cast<int>(text.size()), ' ');
}

LaunchOptions Args(std::vector<std::string> args) {
    LaunchOptions options;
    options.args = std::move(args);
    return options;
}

// The help screen exactly: nine lines in white on black on a cleared screen, the cursor
// below them, and nothing else anywhere.
void ExpectHelpScreen(DoorProcess& door, int columns = 80, int rows = 25) {
    for (int row = 1; row <= kHelpRows; ++row) {
        EXPECT_EQ(door.RowCp437(row), Padded(kHelpLines[row - 1]).substr(0, columns))
            << "row " << row << "\n"
            << door.ScreenText();
        for (int column = 1; column <= columns; ++column) {
            EXPECT_EQ(door.CellColours(column, row), (Colours{kWhite, kBlack}))
                << "column " << column << " row " << row;
        }
    }
    for (int row = kHelpRows + 1; row <= rows; ++row) {
        EXPECT_EQ(door.RowText(row), std::string(columns, ' ')) << "row " << row;
    }
}

// What every way out must leave: the pty's mode as it was, the cursor shown, the
// colours reset.
void ExpectTerminalGivenBack(DoorProcess& door) {
    EXPECT_TRUE(e2e::SameTermios(door.TermiosBefore(), door.TermiosNow()))
        << "before: " << e2e::DescribeTermios(door.TermiosBefore())
        << "\nafter:  " << e2e::DescribeTermios(door.TermiosNow());
    EXPECT_TRUE(door.CursorVisible());
    EXPECT_TRUE(door.PenIsDefault());
}

TEST(HelpScreen, ShowsTheNineLinesInWhiteOnBlackAndExitsWithOne) {
    DoorProcess door(Args({"/?"}));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    ExpectHelpScreen(door);
    EXPECT_EQ(door.CursorPosition(), (std::pair<int, int>{1, kHelpRows + 1}));
    ExpectTerminalGivenBack(door);
}

TEST(HelpScreen, OtherTerminalTypes) {
    for (const char* term : {"xterm", "screen", "linux", "tmux-256color", "no-such-terminal"}) {
        LaunchOptions options = Args({"/?"});
        options.term = term;
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1) << term;
        SCOPED_TRACE(term);
        ExpectHelpScreen(door);
        ExpectTerminalGivenBack(door);
    }
}

TEST(HelpScreen, OnATerminalDeviceNamedByDoorConsole) {
    LaunchOptions options = Args({"/?"});
    options.console = ConsoleMode::Device;
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    ExpectHelpScreen(door);
    ExpectTerminalGivenBack(door);
    EXPECT_EQ(door.Output(), "") << "nothing on standard output";
}

// With no screen drawn, the help still reaches the terminal: as plain lines on standard
// output, in the terminal's own colours.
TEST(HelpScreen, DoorConsoleNoneDrawsNoScreenButPrintsTheHelp) {
    LaunchOptions options = Args({"/?"});
    options.env = {{"DOOR_CONSOLE", "none"}};
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    for (int row = 1; row <= kHelpRows; ++row) {
        EXPECT_EQ(door.RowCp437(row), Padded(kHelpLines[row - 1])) << door.ScreenText();
        EXPECT_EQ(door.CellColours(10, row), (Colours{e2e::kDefaultColour, e2e::kDefaultColour}));
    }
    for (int row = kHelpRows + 1; row <= 25; ++row) {
        EXPECT_EQ(door.RowText(row), std::string(80, ' '));
    }
    EXPECT_TRUE(e2e::SameTermios(door.TermiosBefore(), door.TermiosNow()));
}

// A 20 x 6 terminal shows the rows up to the cursor, as a terminal that scrolled would:
// the help's last five lines, clipped, and the cursor on the line below them.
TEST(HelpScreen, ATerminalSmallerThanTheScreenIsClipped) {
    LaunchOptions options = Args({"/?"});
    options.rows = 6;
    options.columns = 20;
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(door.RowCp437(row), Padded(kHelpLines[row + 3]).substr(0, 20)) << row;
    }
    EXPECT_EQ(door.RowText(6), std::string(20, ' '));
    EXPECT_EQ(door.CursorPosition(), (std::pair<int, int>{1, 6}));
    ExpectTerminalGivenBack(door);
}

// Only "/?" as the whole first argument asks for help; anything else runs the door,
// which without a configuration file stops with the "HEY!" message and exit code 1.
TEST(HelpScreen, OtherArgumentsRunTheDoorInstead) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/?x"}, {"?"}, {"/L", "/?"}}) {
        e2e::TempDir dir;
        LaunchOptions options = Args(args);
        options.working_dir = dir.Path();
        DoorProcess door(options);
        const std::string what = args[0];
        EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow,
                                     "HEY! Can't Load \"quorbel.cfg\", which is the Config File!",
                                     kTimeoutMs))
            << what << "\n"
            << door.ScreenText();
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1) << what;
        EXPECT_EQ(door.Bells(), 4) << what << ": the fatal stop's four tones as bells";
        EXPECT_FALSE(door.WaitForText(DoorProcess::kAnyRow, "This screen", 0)) << what;
        ExpectTerminalGivenBack(door);
    }
}

// A door waiting at the local log-in prompt, ended by the break key in its three forms.
class BreakWhileWaiting : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { dir_.Write("quorbel.cfg", "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n"); }
    e2e::TempDir dir_;
};

TEST_P(BreakWhileWaiting, EndsWithTwoFiftyFiveAndTheTerminalGivenBack) {
    const std::string how = GetParam();
    LaunchOptions options;
    options.working_dir = dir_.Path();
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "Enter your name", kTimeoutMs))
        << door.ScreenText();
    door.SendKeys("Jo");  // typed keys are echoed: the door is reading the terminal
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "> Jo", kTimeoutMs)) << door.ScreenText();

    if (how == "SIGTERM") door.Kill(SIGTERM);
    if (how == "SIGINT") door.Kill(SIGINT);
    if (how == "Ctrl-C") door.SendKeys("\x03");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 255) << door.ScreenText();
    EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "^C", 0)) << door.ScreenText();
    EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "Running door locally", 0))
        << "the picture stays\n"
        << door.ScreenText();
    ExpectTerminalGivenBack(door);
}

std::string BreakName(const ::testing::TestParamInfo<const char*>& param) {
    return param.param == std::string("Ctrl-C") ? "CtrlC" : param.param;
}

INSTANTIATE_TEST_SUITE_P(Break, BreakWhileWaiting, ::testing::Values("SIGTERM", "SIGINT", "Ctrl-C"),
                         BreakName);

}  // namespace
