// The real program with a caller on a socket: the sysop's chat and hang-up keys, the
// caller hanging up, the inactivity limit on a fast clock, and what the caller receives
// last.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::LaunchOptions;
using e2e::LineCaller;

constexpr int kTimeoutMs = 10000;
constexpr const char* kHungUp = "User Hung up!  Returning to BBS!";
constexpr const char* kSysopHungUp = "Sysop hung up the caller!  Returning to BBS!";
constexpr const char* kMenuPrompt = "Make your selection please:";
constexpr const char* kAltC =
    "\x1B"
    "c";
constexpr const char* kAltH =
    "\x1B"
    "h";
constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// A door run for caller John Public on COM1 (a socket pair), ANSI, 45 minutes, node 1.
class CallHandling : public ::testing::Test {
  protected:
    void SetUp() override { e2e::WriteJohnPublicCall(dir_); }

    // Starts the door and waits until the caller sees the menu.
    void Start(std::vector<std::pair<std::string, std::string>> env = {}) {
        LaunchOptions options;
        options.working_dir = dir_.Path();
        options.env = std::move(env);
        caller_.HandTo(options);
        options.env.push_back({"FOSSIL_COM1", caller_.Target()});
        door_ = std::make_unique<DoorProcess>(options);
        caller_.CloseDoorEnd();
        caller_.SetDoor(door_.get());
        ASSERT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs))
            << door_->ScreenText();
    }

    bool SysopSees(const std::string& text, int timeout_ms = kTimeoutMs) {
        return door_->WaitForText(DoorProcess::kAnyRow, text, timeout_ms);
    }

    void ExpectTerminalGivenBack() {
        EXPECT_TRUE(e2e::SameTermios(door_->TermiosBefore(), door_->TermiosNow()));
        EXPECT_TRUE(door_->CursorVisible());
        EXPECT_TRUE(door_->PenIsDefault());
    }

    e2e::TempDir dir_;
    LineCaller caller_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_F(CallHandling, AltCOpensTheChatBothWaysAndTheCallersEscapeEndsIt) {
    Start();
    door_->SendKeys(kAltC);
    ASSERT_TRUE(caller_.WaitFor("You are now in CHAT, ALT-C quits", kTimeoutMs))
        << door_->ScreenText();
    EXPECT_TRUE(SysopSees("[You are now in CHAT, ALT-C quits]")) << door_->ScreenText();

    caller_.Type("hello");
    EXPECT_TRUE(SysopSees("hello")) << door_->ScreenText();
    door_->SendKeys(" there");
    EXPECT_TRUE(caller_.WaitFor(" there", kTimeoutMs));

    caller_.Type("\x1B");
    EXPECT_TRUE(caller_.WaitFor("Chat with ya later..", kTimeoutMs));
    // Then the menu is drawn again in place of the chat.
    EXPECT_TRUE(caller_.WaitUntil(
        [&] { return door_->ScreenText().find("hello") == std::string::npos; }, kTimeoutMs))
        << door_->ScreenText();
    EXPECT_EQ(door_->RowText(20).find(kMenuPrompt), 26u) << door_->ScreenText();

    // The menu's key wait goes on: Q ends the call normally.
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
    caller_.ReadToEnd(kTimeoutMs);
    const std::string& received = caller_.Received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received.substr(received.size() - 4), "\x1B[0m") << "the reset comes last";
    ExpectTerminalGivenBack();
}

TEST_F(CallHandling, AltCAtTheKeyboardAlsoEndsTheChat) {
    Start();
    door_->SendKeys(kAltC);
    ASSERT_TRUE(caller_.WaitFor("You are now in CHAT", kTimeoutMs));
    door_->SendKeys(kAltC);
    EXPECT_TRUE(caller_.WaitFor("Chat with ya later..", kTimeoutMs));
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
}

// The hang-up is seen on the line itself: the door ends long before the stall limit (60 s)
// or the inactivity limit would end it, within the test's deadline.
TEST_F(CallHandling, ACallerWhoHangsUpAtTheMenuEndsTheCall) {
    Start();
    caller_.Close();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(SysopSees(kHungUp, 0)) << door_->ScreenText();
    ExpectTerminalGivenBack();
}

TEST_F(CallHandling, ACallerWhoHangsUpDuringTheChatEndsTheCall) {
    Start();
    door_->SendKeys(kAltC);
    ASSERT_TRUE(caller_.WaitFor("You are now in CHAT", kTimeoutMs));
    caller_.Close();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(SysopSees(kHungUp, 0)) << door_->ScreenText();
    ExpectTerminalGivenBack();
}

TEST_F(CallHandling, AltHHangsTheCallerUp) {
    Start();
    door_->SendKeys(kAltH);
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(SysopSees(kSysopHungUp, 0)) << door_->ScreenText();
    caller_.ReadToEnd(kTimeoutMs);
    EXPECT_TRUE(caller_.Closed()) << "the line is dropped";
    EXPECT_EQ(caller_.Received().find("hung up"), std::string::npos) << "for the sysop only";
    ExpectTerminalGivenBack();
}

// A BBS that kills the door the moment its line closes (WWIV's Listen Socket Port sends
// SIGKILL): the sysop's hang-up is in the door log all the same.
TEST_F(CallHandling, AltHIsLoggedBeforeTheLineDrops) {
    Start({{"DOOR_LOG", dir_.Path() + "/node%N.log"}});
    door_->SendKeys(kAltH);
    caller_.ReadToEnd(kTimeoutMs);
    ASSERT_TRUE(caller_.Closed()) << "the line is dropped";
    door_->Kill(SIGKILL);
    door_->WaitForExit(kTimeoutMs);
    const std::string log = e2e::ReadFileBytes(dir_.Path() + "/node1.log");
    EXPECT_NE(log.find("]: node 1 end: sysop's hang-up, exit code 0"), std::string::npos) << log;
}

// The door's clock runs fast (libfaketime) by this factor.
std::vector<std::pair<std::string, std::string>> FastClock(const char* factor) {
    // A sanitizer build wants its runtime first among the libraries; the preloaded clock
    // only replaces time functions, so the check may be skipped.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return {{"LD_PRELOAD", kFakeTimeLibrary},
            {"FAKETIME", std::string("+0 ") + factor},
            {"FAKETIME_NO_CACHE", "1"},
            {"ASAN_OPTIONS", asan_options}};
}

// libfaketime runs the door's clock 100 times as fast: five idle minutes pass in three
// seconds.
TEST_F(CallHandling, NobodyTypingEndsTheCallWithTheInactivityMessageOnBothSides) {
    if (!std::filesystem::exists(kFakeTimeLibrary)) GTEST_SKIP() << "libfaketime is missing";
    Start(FastClock("x100"));
    EXPECT_TRUE(caller_.WaitFor("No activity in ", kTimeoutMs));
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
    EXPECT_TRUE(SysopSees("No activity in 5 minutes - quitting!", 0)) << door_->ScreenText();
    ExpectTerminalGivenBack();
}

// A caller granted one minute, on a clock 20 times as fast: the time is up after three
// seconds, and the caller is told so before the line is given back.
TEST_F(CallHandling, TheCallerIsToldTheTimeIsUp) {
    if (!std::filesystem::exists(kFakeTimeLibrary)) GTEST_SKIP() << "libfaketime is missing";
    dir_.Write("DORINFO1.DEF",
               e2e::DosLines({"QUORBEL TEST BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0",
                              "John", "Public", "SPRINGFIELD", "1", "110", "1", "-1"}));
    Start(FastClock("x20"));
    EXPECT_TRUE(caller_.WaitFor("You ran out of time!", kTimeoutMs)) << caller_.Received();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
    EXPECT_TRUE(SysopSees("You ran out of time!", 0)) << door_->ScreenText();
    // The text starts a line of its own, not at the spinner beside the menu prompt: after
    // its line end come colour sequences only.
    const std::string& received = caller_.Received();
    const std::size_t text = received.find("You ran out of time!");
    const std::size_t line_end = received.rfind("\r\n", text);
    ASSERT_NE(line_end, std::string::npos) << received;
    std::string between = received.substr(line_end + 2, text - line_end - 2);
    for (std::size_t at; (at = between.find('m')) != std::string::npos;) {
        EXPECT_EQ(between.substr(0, 2), "\x1B[") << received;
        between.erase(0, at + 1);
    }
    EXPECT_EQ(between, "") << received;
    const std::string row = door_->RowText(21);
    EXPECT_EQ(row.substr(0, 20), "You ran out of time!") << door_->ScreenText();
}

// DOOR_LOG: the start and the end of the call, one line each, in the node's log.
TEST_F(CallHandling, TheDoorLogHoldsTheStartAndTheEndOfTheCall) {
    Start({{"DOOR_LOG", dir_.Path() + "/node%N.log"}});
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    std::ifstream in(dir_.Path() + "/node1.log");
    std::string start, end, more;
    std::getline(in, start);
    std::getline(in, end);
    EXPECT_FALSE(std::getline(in, more));
    const std::string fd = caller_.Target();
    EXPECT_NE(start.find("]: node 1 start: caller \"John Public\", DORINFO1.DEF, line COM1 " + fd +
                         " (FOSSIL_COM1)"),
              std::string::npos)
        << start;
    EXPECT_NE(end.find("]: node 1 end: quit, exit code 0, 0 minutes used"), std::string::npos)
        << end;
}

}  // namespace
