/*
 * Replaces the door's clock, FOSSIL line and console with in-memory fakes that a test can script
 * and inspect. DoorTest::SetUp resets the door's global state and installs the fakes by address;
 * TearDown removes them. Time is the single counter now_ms, and the line answers from the incoming
 * queue and the carrier flag. The free functions at the end read the video cells and push
 * keystrokes straight into the key buffer.
 */
#include "support/fakes.h"

#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/plain_lines.h"

namespace {
constexpr uint64_t kMsPerDay = 24ull * 3600 * 1000;
}

void MemoryKeyboard::Present(const ScreenState&) {}

// Keys are already in the buffer through TypeKeys, so a poll only runs the hook. The check matters
// because calling an empty std::function throws.
void MemoryKeyboard::PollKeys(KeyBuffer&) {
    if (on_poll) on_poll();
}

// The step is added before reading, and whole days are dropped. With no step, 90061239 ms is
// 3661239 ms into day 1, which reads 01:01:01.23.
TimeOfDay FakeClock::Now() {
    now_ms += auto_advance_ms;
    uint64_t in_day = now_ms % kMsPerDay;
    TimeOfDay t;
    t.hour = static_cast<uint16_t>(in_day / 3600000);
    t.minute = static_cast<uint16_t>(in_day / 60000 % 60);
    t.second = static_cast<uint16_t>(in_day / 1000 % 60);
    t.hundredths = static_cast<uint16_t>(in_day / 10 % 100);
    return t;
}

uint64_t FakeClock::MonotonicMs() {
    now_ms += auto_advance_ms;
    return now_ms;
}

// Returns at once and ignores the wake flag; waiting shows only as counted time.
void FakeClock::Sleep(uint32_t ms, bool) {
    now_ms += ms;
    slept_ms += ms;
    sleeps.push_back(ms);
}

// Keeps the current day, so a test crosses midnight with Advance or a sleep.
void FakeClock::SetTime(int hour, int minute, int second, int hundredths) {
    uint64_t day = now_ms / kMsPerDay;
    now_ms = day * kMsPerDay + static_cast<uint64_t>(hour) * 3600000 +
             static_cast<uint64_t>(minute) * 60000 + static_cast<uint64_t>(second) * 1000 +
             static_cast<uint64_t>(hundredths) * 10;
}

void FakeClock::Advance(uint64_t ms) {
    now_ms += ms;
}

void RecordingFossil::Interrupt14(FossilRegisters& regs) {
    // Recorded before the switch, since the answers overwrite AX, which carried the function
    // number.
    calls.push_back(regs);
    switch (regs.ah()) {
        case fossil_fn::kInit:
            regs.ax = init_answer;
            break;
        case fossil_fn::kTransmitWait:
            sent.push_back(static_cast<char>(regs.al()));
            regs.ax = 0x6000;  // transmit buffer empty
            break;
        case fossil_fn::kReceive:
            if (incoming.empty()) {
                regs.ax = 0;
            } else {
                regs.ax = incoming.front();
                incoming.pop_front();
            }
            break;
        case fossil_fn::kStatus: {
            // With a byte waiting and the carrier up, the answer is 0x61 and 0x80, so AX is
            // 0x6180.
            uint8_t line_status = static_cast<uint8_t>(0x60 | (incoming.empty() ? 0 : 0x01));
            uint8_t modem_status = carrier ? 0x80 : 0x00;
            regs.ax = static_cast<uint16_t>(line_status << 8 | modem_status);
            break;
        }
        case fossil_fn::kDtr:
            dtr_lowered = regs.al() == 0;
            // Raising DTR again does not bring the carrier back.
            if (dtr_lowered && drop_carrier_on_dtr) carrier = false;
            break;
        case fossil_fn::kFlushOutput:
            ++flushes;
            break;
        case fossil_fn::kPurgeOutput:
            ++purges;
            break;
        case fossil_fn::kDeinit:
            ++deinits;
            break;
        default:
            break;
    }
}

std::vector<uint8_t> RecordingFossil::Functions() const {
    std::vector<uint8_t> functions;
    for (const auto& c : calls) functions.push_back(c.ah());
    return functions;
}

int RecordingFossil::CountCalls(uint8_t function) const {
    int n = 0;
    for (const auto& c : calls) n += c.ah() == function;
    return n;
}

// The fakes' own fields are not reset, so a test that calls this again keeps its clock reading,
// recorded calls and has_keyboard.
void DoorTest::SetUp() {
    ResetDoorState();
    ResetConsole();
    ResetExitChain();
    SetCommandLine(std::vector<std::string>{});
    SetConsoleBackend(&memory_keyboard);
    SetClock(&clock);
    SetFossilDriver(&line);
    ResetReports();
    ClearFossilPortLines();
}

// The fakes are members and die with the fixture, so the globals must not keep their addresses.
void DoorTest::TearDown() {
    SetClock(nullptr);
    SetFossilDriver(nullptr);
    SetConsoleBackend(nullptr);
    ResetExitChain();
}

std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        text.push_back(static_cast<char>(VideoCell(column, row).ch));
    }
    return text;
}

uint8_t AttrAt(int column, int row) {
    return VideoCell(column, row).attr;
}

void TypeKeys(const std::string& keys) {
    for (char c : keys) {
        TheKeyBuffer().Push(KeyStroke{static_cast<uint8_t>(c), 0});
    }
}

// Character 0 marks the stroke as extended; the scan code then tells the key.
void TypeExtended(uint8_t scan) {
    TheKeyBuffer().Push(KeyStroke{0, scan});
}
