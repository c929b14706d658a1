#include "door/call/key_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "call/call_fixture.h"
#include "door/call/status_line.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/plain_lines.h"

namespace {

using fossil_fn::kDtr;
using fossil_fn::kReceive;
using fossil_fn::kStatus;

constexpr const char* kHungUp = "User Hung up!  Returning to BBS!";
constexpr const char* kSysopHungUp = "Sysop hung up the caller!  Returning to BBS!";

class KeyInputTest : public CallTest {};

TEST_F(KeyInputTest, PendingScanCodeIsReturnedWithNothingElseDone) {
    DoorState.HasPendingKey = 1;
    DoorState.PendingKey = 0x51;
    DoorState.PollCount = 999;
    DoorState.LastActivity = 7;
    line.carrier = false;  // already gone: not looked at on this path

    EXPECT_EQ(DoorGetKey(), 0x51);
    EXPECT_EQ(DoorState.HasPendingKey, 0);
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(DoorState.PollCount, 999);
    EXPECT_EQ(DoorState.LastActivity, 7);
    EXPECT_EQ(host.Releases(), 0);
}

TEST_F(KeyInputTest, ExtendedLocalKeyGivesZeroThenItsScanCode) {
    for (uint8_t scan : {uint8_t{0x48}, uint8_t{0x51}}) {  // Up arrow, Page Down
        SCOPED_TRACE(scan);
        TypeExtended(scan);
        EXPECT_EQ(DoorGetKey(), 0);
        EXPECT_EQ(DoorState.HasPendingKey, 1);
        line.calls.clear();
        EXPECT_EQ(DoorGetKey(), scan);
        EXPECT_TRUE(line.calls.empty());
    }
}

TEST_F(KeyInputTest, CarrierLossEndsTheProgramWithAMessageForTheSysopOnly) {
    line.carrier = false;
    ConsoleWrite("menu");
    EXPECT_HALT(DoorGetKey(), 0);
    EXPECT_EQ(DoorState.HungUp, 1);
    EXPECT_EQ(ScreenText(), std::string("menu\n") + kHungUp + "\n");
    EXPECT_EQ(ConsoleRow(), 3);  // the message is followed by a line end
    EXPECT_EQ(line.sent, "");
}

TEST_F(KeyInputTest, CallerBytesAreOrdinaryKeysNeverHotKeys) {
    bool chat_ran = false;
    static bool* ran = nullptr;
    ran = &chat_ran;
    DoorState.ChatHook = [] { *ran = true; };
    line.incoming = {0x00, kScanAltC, kScanAltH};

    EXPECT_EQ(DoorGetKey(), 0x00);
    EXPECT_EQ(DoorState.KeyFromRemote, 1);
    EXPECT_EQ(DoorGetKey(), kScanAltC);
    EXPECT_EQ(DoorGetKey(), kScanAltH);
    EXPECT_FALSE(chat_ran);
    EXPECT_EQ(line.CountCalls(kDtr), 0);
    EXPECT_EQ(DoorState.HasPendingKey, 0);
}

TEST_F(KeyInputTest, ARemotePassMakesThreeStatusCallsAndOneReceive) {
    line.incoming = {'a'};
    EXPECT_EQ(DoorGetKey(), 'a');
    // Carrier, character ready, then the read's own status test and the receive.
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{kStatus, kStatus, kStatus, kReceive}));
}

TEST_F(KeyInputTest, LocalKeyReplacesACallerByteReadInTheSamePass) {
    line.incoming = {'a'};
    TypeKeys("b");
    EXPECT_EQ(DoorGetKey(), 'b');
    EXPECT_EQ(DoorState.KeyFromRemote, 1);  // stays set from the caller's byte
    EXPECT_TRUE(line.incoming.empty());     // the caller's byte is gone
}

TEST_F(KeyInputTest, LocalModeNeverTouchesTheSerialPort) {
    DoorState.LocalMode = 1;
    line.carrier = false;
    TypeKeys("x");
    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(DoorState.KeyFromRemote, 0);
    EXPECT_TRUE(line.calls.empty());
}

// A chat hook that records what it saw and types a key for after the chat.
struct HookLog {
    int calls = 0;
    uint8_t in_chat = 0;
};
HookLog* hook_log = nullptr;
void RecordingChat() {
    ++hook_log->calls;
    hook_log->in_chat = DoorState.InChat;
    TypeKeys("z");
}

TEST_F(KeyInputTest, AltCOutsideAChatRunsTheChatAndTheWaitGoesOn) {
    HookLog log;
    hook_log = &log;
    DoorState.ChatHook = RecordingChat;
    TypeExtended(kScanAltC);

    EXPECT_EQ(DoorGetKey(), 'z');  // the next real key, typed during the chat
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.in_chat, 1);
    EXPECT_EQ(DoorState.InChat, 0);
    EXPECT_EQ(DoorState.HasPendingKey, 0);
}

// The spinner's wait: after the chat no key, and the spinner turns again; the key typed
// during the chat is the next one taken.
TEST_F(KeyInputTest, TakeKeyGivesNoKeyOnceTheChatHasEnded) {
    HookLog log;
    hook_log = &log;
    DoorState.ChatHook = RecordingChat;
    TypeExtended(kScanAltC);

    uint8_t key = 0;
    EXPECT_FALSE(DoorTakeKey(key));
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(DoorState.InChat, 0);
    EXPECT_TRUE(DoorKeyWaiting());
    EXPECT_TRUE(DoorTakeKey(key));
    EXPECT_EQ(key, 'z');
}

TEST_F(KeyInputTest, AltCWithACallerByteInTheSamePassReturnsZeroAfterTheChat) {
    HookLog log;
    hook_log = &log;
    DoorState.ChatHook = RecordingChat;
    line.incoming = {'q'};
    TypeExtended(kScanAltC);

    EXPECT_EQ(DoorGetKey(), 0);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(KeyInputTest, AltCInsideAChatEndsIt) {
    HookLog log;
    hook_log = &log;
    DoorState.ChatHook = RecordingChat;
    DoorState.InChat = 1;
    TypeExtended(kScanAltC);

    EXPECT_EQ(DoorGetKey(), 0);
    EXPECT_EQ(DoorState.ChatEnded, 1);
    EXPECT_EQ(DoorState.InChat, 1);
    EXPECT_EQ(log.calls, 0);
}

TEST_F(KeyInputTest, AltHInRemoteModeDropsTheLineAndTheCarrierWatchEndsTheCall) {
    TypeExtended(kScanAltH);
    EXPECT_HALT(DoorGetKey(), 0);
    // Pass 1: carrier, character ready, DTR down; pass 2: carrier gone.
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{kStatus, kStatus, kDtr, kStatus}));
    EXPECT_EQ(line.calls[2].al(), 0x00);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{1000}));
    EXPECT_EQ(DoorState.HungUp, 1);
    EXPECT_EQ(DoorState.EndReason, kEndSysopHangUp);
    EXPECT_NE(ScreenText().find(kSysopHungUp), std::string::npos);
    EXPECT_EQ(ScreenText().find(kHungUp), std::string::npos);
}

// Under Synchronet the line is left alone (later doors of the call use it): hangup.now in
// the drop file's directory asks the BBS to hang up, and the call ends at once; a directory
// where it cannot be made costs a line on standard error.
TEST_F(KeyInputTest, AltHUnderSynchronetLeavesHangupNowAndTheLineAlone) {
    char dir[] = "/tmp/quorbel-hangup-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string marker = std::string(dir) + "/hangup.now";
    for (const std::string& drop_dir : {std::string(dir), std::string(dir) + "/missing"}) {
        SCOPED_TRACE(drop_dir);
        ResetReports();
        line.dtr_lowered = false;
        DoorState.DropFilePath = Text(drop_dir + "/");
        DoorState.BbsSoftware = "Synchronet BBS for Linux  Version 3.22a";
        TypeExtended(kScanAltH);
        EXPECT_HALT(DoorGetKey(), 0);
        const bool made = access((drop_dir + "/hangup.now").c_str(), F_OK) == 0;
        EXPECT_EQ(made, drop_dir == dir);
        EXPECT_EQ(PendingReports().size(), made ? 0u : 1u);
        EXPECT_FALSE(line.dtr_lowered);
        EXPECT_EQ(DoorState.EndReason, kEndSysopHangUp);
        EXPECT_NE(ScreenText().find(kSysopHungUp), std::string::npos);
    }
    ResetReports();
    unlink(marker.c_str());
    rmdir(dir);
}

// Synchronet looks for hangup.now by exactly that name: a HANGUP.NOW already in the
// directory is another file and must not stand in for it. And Synchronet is the BBS whose
// name line 4 of DOOR32.SYS starts with, not one that names it further on: that BBS's
// caller is hung up on the line.
TEST_F(KeyInputTest, AltHMakesExactlyHangupNowAndOnlyUnderSynchronet) {
    const struct {
        const char* software;
        const char* already_there;  // a file in the drop file's directory, or nullptr
        bool asks_the_bbs;
    } cases[] = {
        {"Synchronet BBS for Linux  Version 3.22a", "HANGUP.NOW", true},
        {"Synchronet BBS for Linux  Version 3.22a", "Hangup.Now", true},
        {"Mystic BBS 1.12 (not Synchronet)", nullptr, false},
        {"My synchronet-like BBS", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.software);
        char dir[] = "/tmp/quorbel-hangup-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string other = c.already_there ? std::string(dir) + "/" + c.already_there : "";
        if (c.already_there) {
            ASSERT_TRUE(std::ofstream(other).good());
        }
        ResetReports();
        line.dtr_lowered = false;
        line.carrier = true;
        DoorState.DropFilePath = Text(std::string(dir) + "/");
        DoorState.BbsSoftware = c.software;
        TypeExtended(kScanAltH);
        EXPECT_HALT(DoorGetKey(), 0);
        const std::string marker = std::string(dir) + "/hangup.now";
        EXPECT_EQ(access(marker.c_str(), F_OK) == 0, c.asks_the_bbs);
        EXPECT_EQ(line.dtr_lowered, !c.asks_the_bbs);
        EXPECT_TRUE(PendingReports().empty());
        unlink(marker.c_str());
        if (c.already_there) unlink(other.c_str());
        rmdir(dir);
    }
    ResetReports();
}

TEST_F(KeyInputTest, AltHInLocalModePausesASecondAndTheWaitGoesOn) {
    DoorState.LocalMode = 1;
    TypeExtended(kScanAltH);
    TypeKeys("k");
    EXPECT_EQ(DoorGetKey(), 'k');
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{kDtr}));  // lowered in either mode
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{1000}));
}

TEST_F(KeyInputTest, AltHInThePassOfACallersKeyReturnsItsScanCode) {
    // The local key replaces the caller's byte; Alt-H keeps its scan code as the key.
    line.drop_carrier_on_dtr = false;
    line.incoming = {'x'};
    TypeExtended(kScanAltH);
    EXPECT_EQ(DoorGetKey(), kScanAltH);
    EXPECT_EQ(DoorState.KeyFromRemote, 1);
    EXPECT_TRUE(line.dtr_lowered);
}

TEST_F(KeyInputTest, TheThousandthPassAcrossCallsReleasesASliceThenRefreshesTheStatusLine) {
    DoorState.LocalMode = 1;
    DoorState.UseInt2FIdle = 1;
    DoorState.StatusLineOn = 1;
    DoorState.StatusNeedsFrame = 1;
    DoorState.MinutesAllowed = 60;
    DoorState.PollCount = 998;
    std::vector<char> frame_at_release;
    host.on_release = [&] { frame_at_release.push_back(static_cast<char>(VideoCell(2, 25).ch)); };

    TypeKeys("ab");
    EXPECT_EQ(DoorGetKey(), 'a');
    EXPECT_EQ(DoorState.PollCount, 999);
    EXPECT_EQ(host.Releases(), 0);
    EXPECT_EQ(DoorGetKey(), 'b');
    EXPECT_EQ(DoorState.PollCount, 0);
    // The wait's own release comes first, then the refresh draws the line and releases again.
    EXPECT_EQ(frame_at_release, (std::vector<char>{' ', 'N'}));
    EXPECT_EQ(ScreenRow(25).substr(0, 7), " Node #");
}

TEST_F(KeyInputTest, PassesOfANestedWaitCountTowardTheSameThousand) {
    DoorState.LocalMode = 1;
    DoorState.UseInt2FIdle = 1;
    DoorState.PollCount = 990;
    // The chat hook's own wait takes key 'n'; the outer wait then takes 'o'.
    static uint8_t nested_key = 0;
    DoorState.ChatHook = [] { nested_key = DoorGetKey(); };
    keyboard.SysopExtended(kScanAltC);
    keyboard.Sysop("no");

    EXPECT_EQ(DoorGetKey(), 'o');
    EXPECT_EQ(nested_key, 'n');
    // Outer: one pass with Alt-C, an empty pass, the key 'o'; nested: an empty pass, then 'n'.
    EXPECT_EQ(DoorState.PollCount, 995);
    EXPECT_EQ(host.Releases(), 0);
}

TEST_F(KeyInputTest, WithoutAKeyTheWaitGoesOnUntilTheThousandthPass) {
    DoorState.LocalMode = 1;
    DoorState.UseInt2FIdle = 1;
    host.on_release = [] { TypeKeys("x"); };  // a key arrives during the release

    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(host.Releases(), 1);
    EXPECT_EQ(DoorState.PollCount, 1);  // the key was taken on pass 1001
}

TEST_F(KeyInputTest, AKeyIsTakenEvenWhenTheIdleLimitWouldHaveRunOut) {
    DoorState.LocalMode = 1;
    clock.auto_advance_ms = 400 * 1000;  // each clock reading moves 400 s on
    TypeKeys("k");
    EXPECT_EQ(DoorGetKey(), 'k');  // no idle check on the pass that found the key
}

TEST_F(KeyInputTest, InactivityEndsAWaitStartedAt235800At000300) {
    DoorState.LocalMode = 1;
    clock.SetTime(23, 57, 59);
    clock.auto_advance_ms = 1000;  // every clock reading is one second later
    EXPECT_HALT(DoorGetKey(), 0);
    clock.auto_advance_ms = 0;
    TimeOfDay now = clock.Now();
    // The text comes at 00:03:00 and stays two seconds to be read (this clock moves a
    // second at every reading, so the end falls within two more).
    const int end = now.hour * 3600 + now.minute * 60 + now.second;
    EXPECT_GE(end, 3 * 60 + 2);
    EXPECT_LE(end, 3 * 60 + 4);
    EXPECT_NE(ScreenText().find("No activity in 5 minutes - quitting!"), std::string::npos);
}

TEST_F(KeyInputTest, KeyWaitingAnswersWithoutTakingTheKey) {
    struct Case {
        const char* name;
        uint8_t local_mode;
        bool caller_byte;
        bool local_key;
        bool expected;
    };
    const Case cases[] = {
        {"caller byte", 0, true, false, true},      {"local key, remote", 0, false, true, true},
        {"local key, local", 1, false, true, true}, {"nothing, remote", 0, false, false, false},
        {"nothing, local", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetConsole();
        line.incoming.clear();
        line.calls.clear();
        DoorState.LocalMode = c.local_mode;
        if (c.caller_byte) line.incoming.push_back('a');
        if (c.local_key) TypeKeys("b");
        EXPECT_EQ(DoorKeyWaiting(), c.expected);
        EXPECT_EQ(line.CountCalls(kReceive), 0);
        EXPECT_EQ(TheKeyBuffer().Empty(), !c.local_key);
        if (c.local_mode == 1) {
            EXPECT_TRUE(line.calls.empty());
        }
    }
}

TEST_F(KeyInputTest, KeyWaitingDoesNotReportAPushedBackScanCode) {
    DoorState.HasPendingKey = 1;
    DoorState.PendingKey = 0x49;
    EXPECT_FALSE(DoorKeyWaiting());
}

TEST_F(KeyInputTest, KeyWaitingRefreshesTheStatusLineOnEveryCall) {
    DoorState.UseInt2FIdle = 1;
    DoorState.StatusLineOn = 1;
    DoorState.StatusNeedsFrame = 1;
    DoorState.MinutesAllowed = 30;
    DoorKeyWaiting();
    DoorKeyWaiting();
    EXPECT_EQ(host.Releases(), 2);
    EXPECT_EQ(ScreenRow(25).substr(72, 7), "30 mins");
}

TEST_F(KeyInputTest, KeyWaitingChecksInactivityOnlyWhenNothingWaits) {
    MarkActivity();
    clock.Advance(300 * 1000);
    TypeKeys("a");
    EXPECT_TRUE(DoorKeyWaiting());
    ResetConsole();
    EXPECT_HALT(DoorKeyWaiting(), 0);
}

TEST_F(KeyInputTest, ACallerWhoHungUpCountsAsWaitingAndTheNextWaitEndsTheCall) {
    line.carrier = false;
    EXPECT_TRUE(DoorKeyWaiting());
    EXPECT_HALT(DoorGetKey(), 0);
    EXPECT_NE(ScreenText().find(kHungUp), std::string::npos);
}

TEST_F(KeyInputTest, LostCarrierWinsOverTheInactivityStopInKeyWaiting) {
    MarkActivity();
    clock.Advance(600 * 1000);
    line.carrier = false;
    EXPECT_TRUE(DoorKeyWaiting());
}

// In local mode the sysop is the caller: once the sysop's terminal has hung up, the keys
// typed before are still taken, then the session ends as a caller's hang-up ends a call.
// In remote mode the door goes on for its caller.
TEST_F(KeyInputTest, ASysopsTerminalGoneEndsALocalSessionAsAHangUp) {
    SetConsoleBackend(&memory_keyboard);
    memory_keyboard.has_keyboard = false;
    line.incoming = {'r'};
    EXPECT_EQ(DoorGetKey(), 'r');
    EXPECT_FALSE(DoorKeyWaiting());

    DoorState.LocalMode = 1;
    line.calls.clear();
    TypeKeys("a");
    EXPECT_EQ(DoorGetKey(), 'a');
    EXPECT_TRUE(DoorKeyWaiting());
    EXPECT_HALT(DoorGetKey(), 0);
    EXPECT_EQ(DoorState.HungUp, 1);
    EXPECT_EQ(ScreenText(), std::string("\n") + kHungUp + "\n");
    EXPECT_TRUE(line.calls.empty());
}

}  // namespace
