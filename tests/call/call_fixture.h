// Fixtures for the call-handling tests: a multitasker host that records the interrupts,
// a keyboard that plays a script one key per poll, and a door with a caller on the line.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "door/call/status_line.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/multitasker_host.h"
#include "platform/pc/screen.h"
#include "support/fakes.h"

// Records every multitasker call; answers as configured.
class RecordingHost : public MultitaskerHost {
  public:
    struct Call {
        int interrupt;  // 0x21, 0x2F or 0x15
        DosRegisters regs;
    };

    void Interrupt21(DosRegisters& regs) override {
        calls.push_back({0x21, regs});
        if (regs.ax == multitasker_call::kDesqviewCheck) regs.set_al(desqview_al);
        if (regs.ah() == multitasker_call::kDosVersion) regs.set_al(dos_major);
    }
    void Interrupt2F(DosRegisters& regs) override {
        calls.push_back({0x2F, regs});
        if (regs.ax == multitasker_call::kEnhancedModeCheck) regs.set_al(enhanced_al);
        if (regs.ax == multitasker_call::kReleaseSlice) Released();
    }
    void Interrupt15(DosRegisters& regs) override {
        calls.push_back({0x15, regs});
        if (regs.ax == multitasker_call::kDesqviewPause) Released();
    }

    int Releases() const {
        int n = 0;
        for (const auto& c : calls) {
            n += (c.interrupt == 0x2F && c.regs.ax == multitasker_call::kReleaseSlice) ||
                 (c.interrupt == 0x15 && c.regs.ax == multitasker_call::kDesqviewPause);
        }
        return n;
    }

    uint8_t desqview_al = 0xFF;  // DOS refuses the date: no DESQview
    uint8_t enhanced_al = 0x00;  // no enhanced mode
    uint8_t dos_major = 6;
    std::function<void()> on_release;
    std::vector<Call> calls;

  private:
    void Released() {
        if (on_release) on_release();
    }
};

// A keyboard that plays a script one key at a time: a key is handed over only after the
// previous one was taken and one further poll has passed, so that no two keys meet in one
// pass of the key wait. A key marked as the caller's goes to the line instead.
class ScriptedKeyboard : public ConsoleBackend {
  public:
    struct Step {
        bool from_caller;
        KeyStroke key;
    };

    explicit ScriptedKeyboard(RecordingFossil& line) : line_(line) {}

    void Present(const ScreenState&) override {}
    void PollKeys(KeyBuffer& keys) override {
        ++polls;
        if (on_poll) on_poll(polls);
        if (!keys.Empty() || !line_.incoming.empty()) return;
        if (in_flight_) {
            in_flight_ = false;  // taken in this pass: the next key comes with the next pass
            return;
        }
        if (script.empty()) return;
        Step step = script.front();
        script.pop_front();
        in_flight_ = true;
        if (step.from_caller) {
            line_.incoming.push_back(step.key.ch);
        } else {
            keys.Push(step.key);
        }
    }
    void Tone(unsigned hz) override { tones.push_back(hz); }
    void ToneOff() override { tones.push_back(0); }

    void Sysop(const std::string& text) {
        for (char c : text) script.push_back({false, {static_cast<uint8_t>(c), 0}});
    }
    void SysopExtended(uint8_t scan) { script.push_back({false, {0, scan}}); }
    void Caller(const std::string& text) {
        for (char c : text) script.push_back({true, {static_cast<uint8_t>(c), 0}});
    }

    std::deque<Step> script;
    std::function<void(int)> on_poll;
    int polls = 0;
    std::vector<unsigned> tones;  // 0: tone off

  private:
    RecordingFossil& line_;
    bool in_flight_ = false;
};

// A door in remote mode with a caller connected, ANSI on, the window on rows 1 to 24, the
// status line off and the load-time limits; the host and keyboard above installed.
class CallTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        SetMultitaskerHost(&host);
        SetConsoleBackend(&keyboard);
        DoorState.LocalMode = 0;
        DoorState.AnsiOn = 1;
        DoorState.LineCount = 1;
        DoorState.CurrentFore = 7;
        DoorState.CurrentBack = 0;
        DoorState.EmuFore = 7;
        DoorState.EmuBack = 0;
        DoorState.IdleLimitMinutes = 5;
        DoorState.StatusFore = 14;
        DoorState.StatusBack = 5;
        ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
        clock.SetTime(12, 0, 0);
        DoorState.StartHour = 12;  // the door started at 12:00:00
        MarkActivity();
    }
    void TearDown() override {
        SetMultitaskerHost(nullptr);
        DoorTest::TearDown();
    }

    // The screen rows 1 to 24 that hold text, each with its trailing blanks cut.
    static std::vector<std::string> WindowText() {
        std::vector<std::string> rows;
        for (int row = 1; row < kScreenRows; ++row) {
            std::string text = ScreenRow(row);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    static std::string ScreenText() {
        std::string all;
        for (const auto& row : WindowText()) all += row + "\n";
        return all;
    }

    RecordingHost host;
    ScriptedKeyboard keyboard{line};
};
