// The emulated PC's answers to the multitasker calls: the DESQview and enhanced-mode
// installation checks, the DOS version, and the release of the time slice.
//
// On Linux the emulated PC presents itself as a virtual machine under a preemptive host:
// DOS refuses DESQview's impossible set-date call (AL = FFh), the multiplex interrupt's
// enhanced-mode check (2Fh, AX = 1600h) answers AL = 04h, AH = 00h (an enhanced-mode
// virtual machine manager of version 4.0), DOS reports version 7.10, and the release call
// (2Fh, AX = 1680h) hands the processor to Linux (see SlicePacer) and answers AL = 00h,
// "supported". DESQview's own release (15h, AX = 1000h) does the same if called.
#pragma once

#include <cstdint>

class Clock;

struct DosRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

// The calls the door makes, by interrupt and AX.
namespace multitasker_call {
constexpr uint16_t kDesqviewCheck = 0x2B01;  // int 21h, CX = 4445h, DX = 5351h
constexpr uint16_t kDesqviewCheckCx = 0x4445;
constexpr uint16_t kDesqviewCheckDx = 0x5351;
constexpr uint8_t kDosVersion = 0x30;            // int 21h, AH
constexpr uint16_t kEnhancedModeCheck = 0x1600;  // int 2Fh
constexpr uint16_t kReleaseSlice = 0x1680;       // int 2Fh
constexpr uint16_t kDesqviewPause = 0x1000;      // int 15h
}  // namespace multitasker_call

class MultitaskerHost {
  public:
    virtual ~MultitaskerHost() = default;
    virtual void Interrupt21(DosRegisters& regs) = 0;
    virtual void Interrupt2F(DosRegisters& regs) = 0;
    virtual void Interrupt15(DosRegisters& regs) = 0;
};

// The host in use: the Linux host unless a test installs another.
MultitaskerHost& GetMultitaskerHost();
void SetMultitaskerHost(MultitaskerHost* host);  // nullptr: back to the Linux host

// How a release of the time slice is spent on Linux.
//
// The door's key wait polls without pause and releases its slice every 1000 passes; the
// spinner at the menu releases once per turn step, after a 40 ms delay of its own. So:
// - a release after the door waited on its own since the previous one (a delay or an idle
//   wait of its own, as the spinner's) returns at once: the door is not polling. Time alone
//   says nothing here: a door that polls on a slow or busy machine takes long between
//   releases too, and must still sleep;
// - so does the first release after a sleep that input cut short (the door is busy with
//   that input), and the first release the pacer sees or the first under another clock;
// - otherwise the door is polling: the release sleeps until input arrives or a tick ends.
//   The tick starts at kFirstTickMs and doubles with every sleep that ran its full length,
//   up to kMaxTickMs, since a sleep that input can cut short costs no latency. Without any
//   wake source (no keyboard or line descriptor) the tick stays at kFirstTickMs.
class SlicePacer {
  public:
    static constexpr uint32_t kFirstTickMs = 4;
    static constexpr uint32_t kMaxTickMs = 1000;  // the idle and time limits count seconds

    // Carries out one release on the clock in use: shows the screen, and sleeps through
    // PlatformIdle (which first writes the line's queued output) when the door has been
    // polling. can_wake: a keyboard or line descriptor is there to cut a sleep short.
    void Release(bool can_wake);

    uint32_t tick_ms() const { return tick_ms_; }

  private:
    const Clock* clock_ = nullptr;  // the clock of the previous release
    uint64_t waits_at_end_ = 0;     // PlatformWaitCount when the previous release ended
    bool woke_early_ = false;       // the previous sleep was cut short by input
    uint32_t tick_ms_ = kFirstTickMs;

    void Sleep(Clock& clock, bool can_wake);
};
