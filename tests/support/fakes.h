// Fakes for the emulated PC's clock and line, and a fixture that resets the whole door.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/line/fossil_driver.h"
#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/screen.h"

// A clock that moves only when told to, or by auto_advance_ms on every reading
// (so that a loop that never sleeps still reaches its time limits).
class FakeClock : public Clock {
  public:
    TimeOfDay Now() override;
    uint64_t MonotonicMs() override;
    void Sleep(uint32_t ms, bool wake_on_input) override;

    void SetTime(int hour, int minute, int second, int hundredths = 0);
    void Advance(uint64_t ms);

    uint64_t now_ms = 0;           // milliseconds since midnight of day 0
    uint64_t auto_advance_ms = 0;  // added on every Now() / MonotonicMs()
    uint64_t slept_ms = 0;         // total of all Sleep calls
    std::vector<uint32_t> sleeps;  // each Sleep call's length
};

// A FOSSIL driver that records every call with its registers and plays a caller.
class RecordingFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override;

    // The calls made, registers as passed in (before the answer was filled in).
    std::vector<FossilRegisters> calls;
    std::string sent;              // bytes given to function 01h, in order
    std::deque<uint8_t> incoming;  // bytes the caller "typed"
    bool carrier = true;
    uint16_t init_answer = 0x1954;
    bool dtr_lowered = false;
    bool drop_carrier_on_dtr = true;  // lowering DTR makes the modem drop the call
    int flushes = 0, purges = 0, deinits = 0;

    std::vector<uint8_t> Functions() const;  // AH of every call, in order
    int CountCalls(uint8_t function) const;
};

// The sysop's screen in memory with a keyboard whose keys come from TypeKeys; has_keyboard
// false is a keyboard gone (a terminal that hung up).
class MemoryKeyboard : public ConsoleBackend {
  public:
    void Present(const ScreenState&) override;
    void PollKeys(KeyBuffer&) override;
    bool HasKeyboard() const override { return has_keyboard; }
    bool ShowsScreen() const override { return false; }  // nobody reads it but the tests
    bool has_keyboard = true;
    std::function<void()> on_poll;  // called at every poll
};

// Resets DoorState, the console, the key buffer, the exit chain and the command line, and
// installs a FakeClock, a RecordingFossil and a MemoryKeyboard; takes them out again
// afterwards.
class DoorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    FakeClock clock;
    RecordingFossil line;
    MemoryKeyboard memory_keyboard;
};

// The 80 characters of a screen row (1-based) as bytes, and one cell's attribute.
std::string ScreenRow(int row);
uint8_t AttrAt(int column, int row);

// Keys at the local keyboard: plain characters, or an extended key (0 + scan code).
void TypeKeys(const std::string& keys);
void TypeExtended(uint8_t scan);

// Runs a statement that must end the program; checks its exit code.
#define EXPECT_HALT(statement, expected_code)                                             \
    do {                                                                                  \
        try {                                                                             \
            statement;                                                                    \
            ADD_FAILURE() << "expected the program to end with code " << (expected_code); \
        } catch (const ProgramHalt& halt_) {                                              \
            EXPECT_EQ(halt_.code, (expected_code));                                       \
        }                                                                                 \
    } while (0)
