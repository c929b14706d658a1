// The real program's start as a door: the local log-in at the sysop's terminal, a remote
// call from a drop file over a socket, and the ways the start can end the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Colours;
using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;
using e2e::LineCaller;

constexpr int kTimeoutMs = 10000;
constexpr int kYellow = 14, kMagenta = 5, kLightRed = 12;
// The caller's first bytes when the caller has ANSI: yellow, then a black background.
const std::string kYellowOnBlack = "\x1B[1;33m\x1B[40m";

std::string Config(const std::string& drop_file_kind, const std::string& rate = "38400") {
    return DosLines({"Quorbel Test BBS", "Sam Sysop", drop_file_kind, rate});
}

// A 52-line DOOR.SYS for a caller on COM1 with the given minutes.
std::string DoorSys(const std::string& minutes) {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[4] = "38400";
    lines[9] = "John Q Public";
    lines[10] = "Springfield, IL";
    lines[14] = "110";
    lines[18] = minutes;
    lines[19] = "GR";
    return DosLines(lines);
}

// Status line on row 25: " Node #n" at column 1, the name at column 12, the minutes at 73.
void ExpectStatusLine(DoorProcess& door, const std::string& node, const std::string& name,
                      const std::string& minutes) {
    ASSERT_TRUE(door.WaitForText(25, minutes, kTimeoutMs)) << door.ScreenText();
    std::string row = door.RowCp437(25);
    EXPECT_EQ(row.substr(0, 7 + node.size()), " Node #" + node) << door.ScreenText();
    EXPECT_EQ(row.substr(11, name.size()), name) << door.ScreenText();
    EXPECT_EQ(row.substr(72, minutes.size()), minutes) << door.ScreenText();
    EXPECT_EQ(door.CellColours(1, 25), (Colours{kYellow, kMagenta}));
}

TEST(SetupStart, LocalLogInWithEnterAloneTakesTheSysopsName) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("LOCAL"));
    LaunchOptions options;
    options.working_dir = dir.Path();
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText(3, "Enter your name [hit enter for Sam Sysop]", kTimeoutMs))
        << door.ScreenText();
    EXPECT_EQ(door.RowCp437(2).substr(0, 24), "Running door locally....");
    door.SendKeys("\r");
    ExpectStatusLine(door, "1", "Sam Sysop", "120mins");
}

TEST(SetupStart, LocalLogInWithATypedNameAndTheNodeAsFirstParameter) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));  // /L: no drop file is looked for
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.args = {"3", "/L"};
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText(4, ">", kTimeoutMs)) << door.ScreenText();
    door.SendKeys("  Jane Doe  \r");
    ExpectStatusLine(door, "3", "Jane Doe ", "120mins");
}

// Local mode needs the sysop's keyboard. With the sysop's screen in memory only there is
// none: the door stops at once with a line on standard error (here the terminal) and exit
// code 1, instead of waiting for ever for a name nobody can type.
TEST(SetupStart, LocalModeWithoutAKeyboardEndsAtOnce) {
    const struct {
        const char* kind;
        std::vector<std::string> args;
    } cases[] = {{"LOCAL", {}}, {"DOOR.SYS", {"/L"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", Config(c.kind));
        LaunchOptions options;
        options.working_dir = dir.Path();
        options.args = c.args;
        options.env = {{"DOOR_CONSOLE", "none"}};
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
        EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "quorbel: local mode (/L or LOCAL)", 0))
            << door.ScreenText();
    }
}

// The remote call, with the drop file in the current directory or found through /D.
struct RemoteCase {
    const char* name;
    const char* file;  // where DOOR.SYS is written, relative to the directory
    bool drive;        // /Dc:\... with DOOR_DRIVE_C at the directory; else an absolute path
};

class RemoteCall : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteCall, FromDoorSysOverASocket) {
    const RemoteCase& c = GetParam();
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    std::filesystem::create_directories((std::filesystem::path(dir.Path()) / c.file).parent_path());
    dir.Write(c.file, DoorSys("45"));
    LineCaller caller;
    LaunchOptions options;
    options.working_dir = dir.Path();
    caller.HandTo(options);
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    std::string file = c.file;
    std::string subdir = file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
    if (!subdir.empty() && c.drive) {
        options.env.push_back({"DOOR_DRIVE_C", dir.Path()});
        options.args = {"/Dc:\\" + subdir};
    } else if (!subdir.empty()) {
        options.args = {"/D" + dir.Path() + "/" + subdir};
    }
    DoorProcess door(options);
    caller.CloseDoorEnd();
    caller.SetDoor(&door);

    const std::string& received = caller.ReadAtLeast(kYellowOnBlack.size(), kTimeoutMs);
    EXPECT_EQ(received.substr(0, kYellowOnBlack.size()), kYellowOnBlack) << door.ScreenText();
    ExpectStatusLine(door, "1", "John Q Public", "45 mins");
}

std::string RemoteCaseName(const ::testing::TestParamInfo<RemoteCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(SetupStart, RemoteCall,
                         ::testing::Values(RemoteCase{"CurrentDirectory", "DOOR.SYS", false},
                                           RemoteCase{"LinuxPath", "home/bbs/node1/door.sys",
                                                      false},
                                           RemoteCase{"DriveLetter", "bbs/Node1/Door.Sys", true}),
                         RemoteCaseName);

TEST(SetupStart, RemoteCallFromDorinfoOverTcp) {
    LineCaller caller(LineCaller::Kind::Tcp);
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("dorinfo.def"));
    dir.Write("DORINFO2.DEF",
              DosLines({"QUORBEL TEST BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "Jane",
                        "Doe", "HERE", "1", "20", "30", "-1"}));
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.args = {"/N2"};
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    DoorProcess door(options);
    caller.SetDoor(&door);
    ASSERT_TRUE(caller.Accept(kTimeoutMs)) << door.ScreenText();
    const std::string& received = caller.ReadAtLeast(kYellowOnBlack.size(), kTimeoutMs);
    EXPECT_EQ(received.substr(0, kYellowOnBlack.size()), kYellowOnBlack) << door.ScreenText();
    ExpectStatusLine(door, "2", "Jane Doe", "30 mins");
}

TEST(SetupStart, MissingConfigurationFile) {
    e2e::TempDir dir;
    LaunchOptions options;
    options.working_dir = dir.Path();
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    const std::string message = "HEY! Can't Load \"quorbel.cfg\", which is the Config File!";
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, message, 0)) << door.ScreenText();
}

TEST(SetupStart, BadDropFileKindOnLine3) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("dorinfo1.def"));
    LaunchOptions options;
    options.working_dir = dir.Path();
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    const std::string first = "The Drop file type you specified, \"DORINFO1.DEF\", is not valid!";
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, first, 0)) << door.ScreenText();
    ASSERT_TRUE(door.WaitForText(
        DoorProcess::kAnyRow, "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.", 0));
    EXPECT_GE(door.Bells(), 1);
    for (int row = 1; row <= 25; ++row) {
        if (door.RowText(row).find(first) == 0) {
            EXPECT_EQ(door.CellColours(1, row).fore, kLightRed);
        }
    }
}

TEST(SetupStart, ADropFileWithNoMinutesEndsAtOnce) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    dir.Write("DOOR.SYS", DoorSys("0"));
    LineCaller caller;
    LaunchOptions options;
    options.working_dir = dir.Path();
    caller.HandTo(options);
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    DoorProcess door(options);
    caller.CloseDoorEnd();
    caller.SetDoor(&door);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "You ran out of time!", 0))
        << door.ScreenText();
    const std::string& received = caller.ReadAtLeast(1u << 20, 200);
    EXPECT_EQ(received.find("You ran out of time!"), std::string::npos) << "local only";
}

}  // namespace
