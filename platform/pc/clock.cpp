// The clock: local time of day, a monotonic millisecond count, and waiting that wakes
// on local keys, the caller's line and signals.
#include "platform/pc/clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"
#include "platform/pc/signals.h"

namespace {

// A wake descriptor. A descriptor that has reported a hang-up (without data) wakes one
// wait only; after that it is left out until its owner sets the slot again, so that a
// dead descriptor cannot turn every wait into a busy loop. Every wait watches the
// descriptors, also a wait that input does not end: quiet records that the descriptor
// stayed quiet to the end of the last wait, in the clock tick quiet_tick.
struct WakeSlot {
    int fd = -1;
    bool hung_up = false;
    bool quiet = false;
    uint64_t quiet_tick = 0;
};
constexpr int kWakeSlots = 3;
WakeSlot wake_slots[kWakeSlots];

WakeSlot& Slot(WakeSource source) {
    return wake_slots[static_cast<int>(source)];
}

uint64_t MonotonicNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// What woke a wait: nothing (time is up or the wait goes on) or a reason to return.
bool SignalWoke(bool wake_on_input) {
    DrainSignalWake();
    return wake_on_input || ConsoleBreakPending();
}

bool InputWoke(const pollfd& p, WakeSlot& slot) {
    if (p.revents & (POLLIN | POLLPRI)) return true;
    if (p.revents & (POLLHUP | POLLERR)) {
        slot.hung_up = true;
        return true;
    }
    if (p.revents & POLLNVAL) slot.hung_up = true;
    return false;
}

// Index 0: the signal self-pipe; then keyboard, line and monitors, unless already seen
// ready in this wait (a wait that input does not end sleeps on without them).
void BuildPollSet(pollfd (&fds)[kWakeSlots + 1], const bool (&seen)[kWakeSlots]) {
    fds[0] = pollfd{SignalWakeFd(), POLLIN, 0};
    for (int i = 0; i < kWakeSlots; ++i) {
        const WakeSlot& slot = wake_slots[i];
        fds[i + 1] = pollfd{slot.hung_up || seen[i] ? -1 : slot.fd, POLLIN | POLLPRI, 0};
    }
}

void NoteQuiet(const bool (&seen)[kWakeSlots]) {
    for (int i = 0; i < kWakeSlots; ++i) {
        WakeSlot& slot = wake_slots[i];
        if (slot.fd < 0 || slot.hung_up || seen[i]) continue;
        slot.quiet = true;
        slot.quiet_tick = CoarseTickMs();
    }
}

constexpr uint64_t kMsPerDay = 86400000;

// The local time of day now, in milliseconds since midnight.
uint64_t WallClockMsOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const uint64_t second = static_cast<uint64_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // leap
    const uint64_t seconds = static_cast<uint64_t>(local.tm_hour) * 3600 +
                             static_cast<uint64_t>(local.tm_min) * 60 + second;
    return seconds * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The PC's clock is set from the wall clock once, when it is first asked, and from then on
// runs with the monotonic clock, as a PC's clock ticks on from boot: a clock step, a time
// server's correction or a daylight-saving change on the host is never seen during a call,
// so time used and idle time cannot jump. Midnight still comes round.
class SystemClock : public Clock {
  public:
    TimeOfDay Now() override {
        const uint64_t ms =
            (start_ms_of_day_ + (MonotonicNowMs() - start_monotonic_ms_)) % kMsPerDay;
        TimeOfDay t;
        t.hour = static_cast<uint16_t>(ms / 3600000);
        t.minute = static_cast<uint16_t>(ms / 60000 % 60);
        t.second = static_cast<uint16_t>(ms / 1000 % 60);
        t.hundredths = static_cast<uint16_t>(ms / 10 % 100);
        return t;
    }

    uint64_t MonotonicMs() override { return MonotonicNowMs(); }

    // Without wake_on_input only a break ends the wait early, so the break key is prompt.
    void Sleep(uint32_t ms, bool wake_on_input) override {
        const uint64_t deadline = MonotonicNowMs() + ms;
        bool seen[kWakeSlots] = {};
        bool watched_to_end = false;  // the last poll ran out its time
        for (;;) {
            const uint64_t now = MonotonicNowMs();
            if (now >= deadline) {
                if (watched_to_end) NoteQuiet(seen);
                return;
            }
            pollfd fds[kWakeSlots + 1];
            BuildPollSet(fds, seen);
            const int ready = poll(fds, kWakeSlots + 1, static_cast<int>(deadline - now));
            watched_to_end = ready == 0;
            if (ready < 0) {
                if (errno == EINTR && !wake_on_input && !ConsoleBreakPending()) continue;
                return;
            }
            if (ready == 0) continue;
            if ((fds[0].revents & POLLIN) && SignalWoke(wake_on_input)) return;
            for (int i = 1; i <= kWakeSlots; ++i) {
                if (!InputWoke(fds[i], wake_slots[i - 1])) continue;
                if (wake_on_input) return;
                seen[i - 1] = true;
            }
        }
    }

  private:
    const uint64_t start_monotonic_ms_ = MonotonicNowMs();
    const uint64_t start_ms_of_day_ = WallClockMsOfDay();
};

Clock* current = nullptr;

}  // namespace

Clock& GetClock() {
    static SystemClock system;
    return current ? *current : system;
}

void SetClock(Clock* clock) {
    current = clock;
}

TimeOfDay GetTimeOfDay() {
    return GetClock().Now();
}

namespace {
void (*line_flush)() = nullptr;
}  // namespace

void SetLineFlushBeforeWait(void (*flush)()) {
    line_flush = flush;
}

// The caller's line first: drawing the sysop's screen never delays it.
void FlushBeforeWait() {
    if (line_flush != nullptr) line_flush();
    GetConsoleBackend().Present(TheScreen());
    for (WakeSlot& slot : wake_slots) slot.quiet = false;
}

namespace {
uint64_t wait_count = 0;  // delays and idle waits so far: a door that waits is not polling
}  // namespace

void PlatformDelay(uint32_t ms) {
    ++wait_count;
    FlushBeforeWait();
    GetClock().Sleep(ms, false);
}

void PlatformIdle(uint32_t ms) {
    ++wait_count;
    FlushBeforeWait();
    GetClock().Sleep(ms, true);
}

uint64_t CoarseTickMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

uint64_t PlatformWaitCount() {
    return wait_count;
}

void SetWakeFd(WakeSource source, int fd) {
    Slot(source) = WakeSlot{fd, false, false, 0};
}

int GetWakeFd(WakeSource source) {
    return Slot(source).fd;
}

bool TakeQuietAfterWait(WakeSource source) {
    WakeSlot& slot = Slot(source);
    if (!slot.quiet) return false;
    slot.quiet = false;
    return slot.quiet_tick == CoarseTickMs();
}
