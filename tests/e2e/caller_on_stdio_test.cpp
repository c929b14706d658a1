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

void RunOnStdio(const e2e::TempDir& dir) {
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

// DOOR.SYS, and a DOOR32.SYS of type 0 with handle -1 as Synchronet's standard I/O and
// WWIV on Linux write it: FOSSIL_COM1 names the caller's line, so both are calls.
TEST(CallerOnStdio, TheCallersTerminalGetsTheDoorButNotTheSysopsScreen) {
    std::vector<std::string> door_sys(52, "0");
    door_sys[0] = "COM1:";
    door_sys[4] = "38400";
    door_sys[9] = "John Q Public";
    door_sys[18] = "45";
    door_sys[19] = "GR";
    const std::vector<std::string> door32 = {"0",     "-1",
                                             "38400", "Synchronet BBS for Linux  Version 3.22a",
                                             "1",     "John Q Public",
                                             "JQ",    "10",
                                             "45",    "1",
                                             "1"};
    const struct {
        const char* kind;
        std::vector<std::string> lines;
    } drop_files[] = {{"DOOR.SYS", door_sys}, {"DOOR32.SYS", door32}};
    for (const auto& drop_file : drop_files) {
        SCOPED_TRACE(drop_file.kind);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", DosLines({"Test BBS", "Sam Sysop", drop_file.kind, "38400", "",
                                           "missing-in.his", "missing-out.his", "D", "O"}));
        dir.Write(drop_file.kind, DosLines(drop_file.lines));
        RunOnStdio(dir);
    }
}

}  // namespace
