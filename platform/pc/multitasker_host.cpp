// The Linux host's answers to the multitasker calls, and its time-slice release.
#include "platform/pc/multitasker_host.h"

#include <algorithm>

#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"

namespace {

// DOS answers an impossible date to its set-date call with AL = FFh.
constexpr uint8_t kSetDate = 0x2B;
constexpr uint8_t kDateRefused = 0xFF;
// MS-DOS 7.10: major version in AL, minor in AH.
constexpr uint8_t kDosMajor = 7;
constexpr uint8_t kDosMinor = 10;
// Enhanced-mode check: AL = major version of the virtual machine manager, AH = minor.
constexpr uint16_t kEnhancedModeVersion = 0x0004;
// Release call: AL = 00h means the call is supported.
constexpr uint8_t kReleaseSupported = 0x00;

bool CanWake() {
    return GetWakeFd(WakeSource::Keyboard) >= 0 || GetWakeFd(WakeSource::Line) >= 0;
}

class LinuxHost : public MultitaskerHost {
  public:
    void Interrupt21(DosRegisters& regs) override {
        if (regs.ah() == kSetDate) {
            regs.set_al(kDateRefused);
        } else if (regs.ah() == multitasker_call::kDosVersion) {
            regs.set_al(kDosMajor);
            regs.set_ah(kDosMinor);
        }
    }

    void Interrupt2F(DosRegisters& regs) override {
        if (regs.ax == multitasker_call::kEnhancedModeCheck) {
            regs.ax = kEnhancedModeVersion;
        } else if (regs.ax == multitasker_call::kReleaseSlice) {
            pacer_.Release(CanWake());
            regs.set_al(kReleaseSupported);
        }
    }

    void Interrupt15(DosRegisters& regs) override {
        if (regs.ax == multitasker_call::kDesqviewPause) pacer_.Release(CanWake());
    }

  private:
    SlicePacer pacer_;
};

MultitaskerHost* current = nullptr;

}  // namespace

MultitaskerHost& GetMultitaskerHost() {
    static LinuxHost linux_host;
    return current ? *current : linux_host;
}

void SetMultitaskerHost(MultitaskerHost* host) {
    current = host;
}

void SlicePacer::Sleep(Clock& clock, bool can_wake) {
    const uint32_t request = can_wake ? tick_ms_ : kFirstTickMs;
    const uint64_t before = clock.MonotonicMs();
    PlatformIdle(request);
    const uint64_t slept = clock.MonotonicMs() - before;
    if (slept < request) {
        woke_early_ = true;
        tick_ms_ = kFirstTickMs;
    } else if (can_wake) {
        tick_ms_ = std::min(tick_ms_ * 2, kMaxTickMs);
    }
}

void SlicePacer::Release(bool can_wake) {
    Clock& clock = GetClock();
    // The first release, or the first under another clock, counts as one after a rest.
    const bool resting = clock_ != &clock || PlatformWaitCount() != waits_at_end_;
    if (resting || woke_early_) {
        if (resting) tick_ms_ = kFirstTickMs;
        woke_early_ = false;
        // No wait follows: the sysop's screen is shown, while the caller's queued output
        // leaves by the line's own rule (at a line poll once it has waited a clock tick,
        // or before the next wait), so that a frame goes out in one write.
        GetConsoleBackend().Present(TheScreen());
    } else {
        Sleep(clock, can_wake);
    }
    clock_ = &clock;
    waits_at_end_ = PlatformWaitCount();
}
