// The real program on a pseudo-terminal as the sysop's terminal: keys typed there, a
// terminal that changes size, and one that goes away in a local session or a call.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::LaunchOptions;

constexpr int kTimeoutMs = 10000;

// A door waiting at the local log-in prompt for the sysop's name.
class LocalTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("quorbel.cfg", "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n");
        LaunchOptions options;
        options.working_dir = dir_.Path();
        door_ = std::make_unique<DoorProcess>(options);
        ASSERT_TRUE(door_->WaitForText(3, "Enter your name [hit enter for Sam Sysop]", kTimeoutMs))
            << door_->ScreenText();
    }
    void EndWithBreak() {
        door_->Kill(SIGTERM);
        EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 255);
    }
    e2e::TempDir dir_;
    std::unique_ptr<DoorProcess> door_;
};

long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// In a local session the terminal is the caller's only keyboard: one that goes away ends
// the session as a caller's hang-up ends a call (exit code 0), at the name prompt or at
// the menu, instead of leaving the door waiting for keys that cannot come.
TEST_F(LocalTerminal, GoneItEndsTheLocalSessionAsAHangUp) {
    door_->HangUp();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
}

TEST_F(LocalTerminal, GoneAtTheMenuItEndsTheLocalSession) {
    door_->SendKeys("\r");
    ASSERT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, "Make your selection please:", kTimeoutMs))
        << door_->ScreenText();
    door_->HangUp();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
}

// With a caller on the line, a sysop's terminal that goes away leaves the door running for
// the caller, waiting without spinning.
TEST(LocalTerminalOfARemoteCall, GoneTheDoorGoesOnInMemory) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", e2e::DosLines({"Test BBS", "Sam Sysop", "DORINFO.DEF", "0"}));
    dir.Write("DORINFO1.DEF",
              e2e::DosLines({"TEST BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "John",
                             "Public", "SPRINGFIELD", "1", "110", "45", "-1"}));
    e2e::LineCaller caller;
    LaunchOptions options;
    options.working_dir = dir.Path();
    caller.HandTo(options);
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    DoorProcess door(options);
    caller.CloseDoorEnd();
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "Make your selection please:", kTimeoutMs))
        << door.ScreenText();
    door.HangUp();
    const long before = CpuTicks(door.Pid());
    EXPECT_FALSE(door.WaitForExit(1000).has_value()) << "the door keeps running";
    EXPECT_LT(CpuTicks(door.Pid()) - before, 50) << "the door waits without spinning";
    caller.Type("q");  // the caller quits as usual
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
}

// Keys typed at the terminal, decoded: plain and UTF-8 characters are echoed by the
// log-in prompt; cursor, function and Alt keys (extended keys) and ESC are not. ESC then
// a pause then x is two keys (x echoed); ESC x at once is Alt-X.
TEST_F(LocalTerminal, KeysReachTheDoorDecoded) {
    door_->SendKeys("J\x1B[D\xC3\xA9\x1B[1;5A\x1BOP\x1Bxo");
    EXPECT_TRUE(door_->WaitForText(4, "> J\u00E9o ", kTimeoutMs)) << door_->ScreenText();
    door_->SendKeys("\x1B");
    door_->Pump(300);  // well over the decoder's pause that ends a lone ESC
    door_->SendKeys("x");
    EXPECT_TRUE(door_->WaitForText(4, "> J\u00E9ox ", kTimeoutMs)) << door_->ScreenText();
    EndWithBreak();
}

// A terminal made smaller and then bigger again gets the whole picture back.
TEST_F(LocalTerminal, ResizedItIsDrawnAgain) {
    door_->Resize(10, 12);
    door_->SendKeys("a");
    ASSERT_TRUE(door_->WaitForText(4, "> a", kTimeoutMs)) << door_->ScreenText();
    door_->Resize(25, 80);
    door_->SendKeys("b");
    EXPECT_TRUE(door_->WaitForText(3, "Enter your name [hit enter for Sam Sysop]", kTimeoutMs))
        << door_->ScreenText();
    EXPECT_TRUE(door_->WaitForText(4, "> ab", kTimeoutMs)) << door_->ScreenText();
    EndWithBreak();
}

// On xterm the door asks for Alt as an ESC prefix (metaSendsEscape, saved first) before it
// draws, and gives the setting back at every way out: the sysop's break key, the break
// signal, and the caller quitting from the menu.
TEST_F(LocalTerminal, XtermSendsAltAsEscapeWhileTheDoorRuns) {
    const std::string set = "\x1B[?1036s\x1B[?1036h", back = "\x1B[?1036r";
    EXPECT_EQ(door_->TerminalBytes().rfind(set, 0), 0u) << "the first thing written";
    const struct {
        const char* way;
        std::function<void(DoorProcess&)> end;
        int code;
    } ways[] = {
        {"Ctrl-C", [](DoorProcess& door) { door.SendKeys("\x03"); }, 255},
        {"SIGTERM", [](DoorProcess& door) { door.Kill(SIGTERM); }, 255},
        {"quit from the menu",
         [](DoorProcess& door) {
             door.SendKeys("\r");
             ASSERT_TRUE(door.WaitForText(20, "Make your selection please:", kTimeoutMs))
                 << door.ScreenText();
             door.SendKeys(
                 "\x1B"
                 "c");  // Alt-C: a chat, ended by Alt-C again
             ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "You are now in CHAT", kTimeoutMs))
                 << door.ScreenText();
             door.SendKeys(
                 "\x1B"
                 "c");
             // The menu is drawn again over the chat.
             for (int waited = 0;
                  door.ScreenText().find("CHAT") != std::string::npos && waited < kTimeoutMs;
                  waited += 100) {
                 door.Pump(100);
             }
             ASSERT_EQ(door.ScreenText().find("CHAT"), std::string::npos) << door.ScreenText();
             door.SendKeys("q");
         },
         0},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        LaunchOptions options;
        options.working_dir = dir_.Path();
        DoorProcess door(options);
        ASSERT_TRUE(door.WaitForText(3, "Enter your name", kTimeoutMs)) << door.ScreenText();
        w.end(door);
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), w.code);
        const std::string& bytes = door.TerminalBytes();
        EXPECT_EQ(bytes.rfind(set, 0), 0u);
        EXPECT_NE(bytes.find(back, set.size()), std::string::npos) << "not given back";
    }
    EndWithBreak();
}

// A terminal that is no xterm gets none of xterm's private modes.
TEST(LocalTerminalTypes, OnlyXtermGetsMetaSendsEscape) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n");
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.term = "linux";
    DoorProcess door(options);
    ASSERT_TRUE(door.WaitForText(3, "Enter your name", kTimeoutMs)) << door.ScreenText();
    door.Kill(SIGTERM);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 255);
    EXPECT_EQ(door.TerminalBytes().find("1036"), std::string::npos);
}

// The sysop's screen on a terminal of `rows` rows, from the log-in to the menu.
std::unique_ptr<DoorProcess> DoorAtTheMenu(const e2e::TempDir& dir, int rows) {
    dir.Write("quorbel.cfg", "Test BBS\r\nSam Sysop\r\nLOCAL\r\n0\r\n");
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.rows = rows;
    auto door = std::make_unique<DoorProcess>(options);
    EXPECT_TRUE(door->WaitForText(3, "Enter your name", kTimeoutMs)) << door->ScreenText();
    door->SendKeys("\r");
    EXPECT_TRUE(door->WaitForText(DoorProcess::kAnyRow, "Make your selection please:", kTimeoutMs))
        << door->ScreenText();
    return door;
}

// Nothing of the status line is left on the terminal, and the cursor stands at the start
// of the line under the door's last output.
void ExpectCleanEnd(DoorProcess& door, int rows) {
    int last_output = 0;
    for (int row = 1; row <= rows; ++row) {
        EXPECT_EQ(door.RowText(row).find("Time Left"), std::string::npos) << door.ScreenText();
        if (door.RowText(row) != std::string(80, ' ')) last_output = row;
    }
    EXPECT_EQ(door.CursorPosition(), std::pair(1, last_output + 1)) << door.ScreenText();
}

// An 80x24 terminal, the usual window size, shows the status line on its last row; the
// door's end leaves no status row behind, whether the sysop quits or breaks.
TEST(SmallTerminal, ShowsTheStatusLineOnItsLastRowAndTheEndLeavesNone) {
    e2e::TempDir dir;
    auto door = DoorAtTheMenu(dir, 24);
    EXPECT_TRUE(door->WaitForText(24, "ALT-C to Chat", kTimeoutMs)) << door->ScreenText();
    door->SendKeys("q");
    EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(door->WaitForText(DoorProcess::kAnyRow, "Closing door", 0)) << door->ScreenText();
    ExpectCleanEnd(*door, 24);
}

TEST(SmallTerminal, ABreakAtTheMenuAlsoLeavesNoStatusRow) {
    e2e::TempDir dir;
    auto door = DoorAtTheMenu(dir, 25);
    door->Kill(SIGTERM);
    EXPECT_EQ(door->WaitForExit(kTimeoutMs), 255);
    ExpectCleanEnd(*door, 25);
}

}  // namespace
