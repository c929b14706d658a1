// A BBS that hands the caller over on standard input/output (FOSSIL_COM1=stdio, the most
// common set-up): the caller's terminal must get the door's output and nothing of the
// sysop's screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DosLines;

constexpr int kTimeoutMs = 10000;

TEST(CallerOnStdio, TheCallersTerminalGetsTheDoorButNotTheSysopsScreen) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", DosLines({"Test BBS", "Sam Sysop", "DOOR.SYS", "38400", "",
                                       "missing-in.his", "missing-out.his", "D", "O"}));
    std::vector<std::string> door_sys(52, "0");
    door_sys[0] = "COM1:";
    door_sys[4] = "38400";
    door_sys[9] = "John Q Public";
    door_sys[18] = "45";
    door_sys[19] = "GR";
    dir.Write("DOOR.SYS", DosLines(door_sys));

    e2e::LaunchOptions options;
    options.working_dir = dir.Path();
    options.env = {{"FOSSIL_COM1", "stdio"}};
    e2e::DoorProcess door(options);  // the pty is standard input/output: the caller

    ASSERT_TRUE(door.WaitForText(2, "Quorbel - Ver", kTimeoutMs))
        << door.ScreenText() << "exit: " << door.WaitForExit(100).value_or(-1);
    // The status line belongs to the sysop's screen, which is not drawn here.
    EXPECT_EQ(door.RowText(25).find("Node #"), std::string::npos) << door.ScreenText();
    EXPECT_EQ(door.RowText(25).find("ALT-C"), std::string::npos) << door.ScreenText();

    door.SendKeys("q");
    ASSERT_TRUE(door.WaitForText(e2e::DoorProcess::kAnyRow, "Closing door.....", kTimeoutMs))
        << door.ScreenText();
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(e2e::SameTermios(door.TermiosBefore(), door.TermiosNow()))
        << e2e::DescribeTermios(door.TermiosBefore()) << " / "
        << e2e::DescribeTermios(door.TermiosNow());
}

}  // namespace
