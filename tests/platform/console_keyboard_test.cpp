// The keyboard side of the local console: the key buffer, extended keys, key waits,
// line input, the break key, delays and tones.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "recording_backend.h"
#include "support/fakes.h"

namespace {

class ConsoleKeyboardTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        SetConsoleBackend(&backend);
    }

    RecordingBackend backend;
};

TEST(KeyBufferTest, KeepsOrderAcrossTheRingAndDropsKeysWhenFull) {
    KeyBuffer keys;
    for (uint8_t round = 0; round < 3; ++round) {  // walks the head around the ring
        for (int i = 0; i < KeyBuffer::kCapacity; ++i) {
            EXPECT_TRUE(keys.Push(KeyStroke{static_cast<uint8_t>('a' + i), round}));
        }
        EXPECT_FALSE(keys.Push(KeyStroke{'!', 0}));
        for (int i = 0; i < 7; ++i) keys.Pop();
        for (int i = 0; i < 7; ++i) EXPECT_TRUE(keys.Push(KeyStroke{'z', 0}));
        for (int i = 7; i < KeyBuffer::kCapacity; ++i) {
            KeyStroke key = keys.Pop();
            EXPECT_EQ(key.ch, 'a' + i);
            EXPECT_EQ(key.scan, round);
        }
        for (int i = 0; i < 7; ++i) EXPECT_EQ(keys.Pop().ch, 'z');
        EXPECT_TRUE(keys.Empty());
    }
}

TEST_F(ConsoleKeyboardTest, ExtendedKeyGivesZeroThenScanCode) {
    TypeKeys("a");
    TypeExtended(0x3B);
    EXPECT_EQ(ConsoleGetKey(), 'a');
    EXPECT_TRUE(ConsoleKeyWaiting());
    EXPECT_EQ(ConsoleGetKey(), 0);
    EXPECT_TRUE(TheKeyBuffer().Empty());
    EXPECT_TRUE(ConsoleKeyWaiting());  // the scan code half is still to come
    EXPECT_EQ(ConsoleGetKey(), 0x3B);
    EXPECT_FALSE(ConsoleKeyWaiting());
}

TEST_F(ConsoleKeyboardTest, KeyWaitingPollsTheBackend) {
    EXPECT_FALSE(ConsoleKeyWaiting());
    backend.Type("q");
    EXPECT_TRUE(ConsoleKeyWaiting());
    EXPECT_EQ(ConsoleGetKey(), 'q');
}

TEST_F(ConsoleKeyboardTest, GetKeyWaitsInShortIdleSteps) {
    backend.on_poll = [this](int poll) {
        if (poll == 4) backend.Type("k");
    };
    EXPECT_EQ(ConsoleGetKey(), 'k');
    ASSERT_EQ(clock.sleeps.size(), 3u);
    for (uint32_t ms : clock.sleeps) EXPECT_LE(ms, 50u);
    EXPECT_EQ(backend.presents, 3);  // the screen is shown before every wait
}

TEST_F(ConsoleKeyboardTest, ReadLineEditsAndEchoes) {
    ConsoleWrite("Name? ");
    backend.Type("\b\bJon");  // backspace on an empty line leaves the prompt alone
    backend.script.push_back(KeyStroke{0, 0x4B});  // an extended key is ignored
    backend.Type("\bhn Doe\x1B\r");                // other control keys are ignored
    EXPECT_EQ(ConsoleReadLine(), "John Doe");
    EXPECT_EQ(ScreenRow(1).substr(0, 16), "Name? John Doe  ");
    EXPECT_EQ(ConsoleColumn(), 1);  // Enter ends the line: CR LF
    EXPECT_EQ(ConsoleRow(), 2);
}

TEST_F(ConsoleKeyboardTest, ReadLineTakesAtMost126Characters) {
    backend.Type(std::string(130, 'x') + "\r");
    EXPECT_EQ(ConsoleReadLine(), std::string(126, 'x'));
    EXPECT_EQ(ScreenRow(1), std::string(80, 'x'));
    EXPECT_EQ(ScreenRow(2), std::string(46, 'x') + std::string(34, ' '));
    EXPECT_EQ(ConsoleRow(), 3);
}

TEST_F(ConsoleKeyboardTest, ReadLineBackspaceAfterAWrap) {
    backend.Type(std::string(80, 'y') + "z\b\b\b\r");
    EXPECT_EQ(ConsoleReadLine(), std::string(78, 'y'));
    EXPECT_EQ(ScreenRow(1), std::string(78, 'y') + "  ");  // rubbed out across the wrap
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
    EXPECT_EQ(ConsoleRow(), 2);
}

// Without a keyboard (memory only, or a terminal that hung up) the line input ends with
// what was typed before: no Enter could ever come.
TEST_F(ConsoleKeyboardTest, ReadLineEndsWhenNoKeyboardIsLeft) {
    EXPECT_TRUE(ConsoleHasKeyboard());
    SetConsoleBackend(nullptr);
    EXPECT_FALSE(ConsoleHasKeyboard());
    EXPECT_EQ(ConsoleReadLine(), "");

    SetConsoleBackend(&memory_keyboard);
    memory_keyboard.has_keyboard = false;
    TypeKeys("ab\bc");
    EXPECT_EQ(ConsoleReadLine(), "ac");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "ac ");
    EXPECT_EQ(clock.slept_ms, 0u);
}

ExitProcedure saved_exit = nullptr;
int exit_runs = 0;
void CountingExit() {
    ++exit_runs;
    SetExitProc(saved_exit);
}

// The break key is acted on by whichever of these console calls comes next.
TEST_F(ConsoleKeyboardTest, BreakKeyStopsWith255) {
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"ConsoleWrite", [] { ConsoleWrite("hello"); }},
        {"ConsoleLineEnd", [] { ConsoleLineEnd(); }},
        {"ConsoleGetKey", [] { ConsoleGetKey(); }},
        {"ConsoleKeyWaiting", [] { ConsoleKeyWaiting(); }},
        {"ConsoleDelay", [] { ConsoleDelay(1000); }},
        {"ConsoleReadLine", [] { ConsoleReadLine(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetConsole();
        ResetExitChain();
        exit_runs = 0;
        saved_exit = GetExitProc();
        SetExitProc(CountingExit);
        ConsoleGotoXY(1, 3);
        TypeKeys("abc");
        TypeExtended(0x2E);
        ConsoleRequestBreak();
        EXPECT_HALT(c.call(), 255);
        EXPECT_EQ(ScreenRow(3), "^C" + std::string(78, ' '));
        EXPECT_EQ(ConsoleRow(), 4);
        EXPECT_EQ(ConsoleColumn(), 1);
        EXPECT_TRUE(TheKeyBuffer().Empty());
        EXPECT_FALSE(ConsoleKeyWaiting());
        EXPECT_EQ(exit_runs, 1);
        EXPECT_EQ(ExitCode(), 255);
    }
}

TEST_F(ConsoleKeyboardTest, BreakDuringAKeyWait) {
    backend.on_poll = [](int poll) {
        if (poll == 3) ConsoleRequestBreak();
    };
    EXPECT_HALT(ConsoleGetKey(), 255);
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "^C ");
}

TEST_F(ConsoleKeyboardTest, DelayShowsTheScreenThenSleeps) {
    ConsoleDelay(2000);
    EXPECT_EQ(backend.presents, 1);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 2000u);
}

TEST_F(ConsoleKeyboardTest, TonesAndCursorShape) {
    ConsoleTone(880);
    ConsoleToneOff();
    EXPECT_EQ(backend.tones, (std::vector<unsigned>{880, 0}));
    ConsoleCursorShape(0, 7);
    EXPECT_EQ(TheScreen().cursor_start, 0);
    EXPECT_EQ(TheScreen().cursor_end, 7);
    ResetConsole();
    EXPECT_EQ(TheScreen().cursor_start, 6);  // the normal underline cursor at power-on
    EXPECT_EQ(TheScreen().cursor_end, 7);
}

}  // namespace
