// The clock: time of day, a monotonic millisecond count and waiting.
// Tests swap in a fake clock; nothing else in the program reads the system time.
#pragma once

#include <cstdint>

struct TimeOfDay {
    uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimeOfDay Now() = 0;
    virtual uint64_t MonotonicMs() = 0;
    // Waits ms milliseconds; with wake_on_input it returns early once a local key,
    // a byte from the caller's line or a change of carrier arrives.
    virtual void Sleep(uint32_t ms, bool wake_on_input) = 0;
};

Clock& GetClock();
void SetClock(Clock* clock);  // nullptr: back to the system clock

TimeOfDay GetTimeOfDay();

// Before any wait: queued line output is written, then the screen is presented.
void FlushBeforeWait();
// What the caller's line has queued, written out by FlushBeforeWait ahead of the picture so
// that drawing the sysop's screen never delays the caller. The line registers it when it
// opens (the clock knows no line of its own); nullptr: nothing to write.
void SetLineFlushBeforeWait(void (*flush)());
// A plain delay (flushes first).
void PlatformDelay(uint32_t ms);
// Waits up to ms for input (flushes first).
void PlatformIdle(uint32_t ms);
// The kernel's clock tick in milliseconds (it moves every 1-4 ms), read without a system
// call: for looking at a descriptor at most once a tick.
uint64_t CoarseTickMs();
// How many delays and idle waits the program has made so far.
uint64_t PlatformWaitCount();

// Descriptors whose readiness wakes PlatformIdle: one for the local keyboard, one for
// the caller's line, one for the sysop's monitors. -1 for none.
enum class WakeSource { Keyboard, Line, Monitor };
void SetWakeFd(WakeSource source, int fd);
int GetWakeFd(WakeSource source);

// True when the system clock's last wait watched the source's descriptor and it stayed
// quiet (nothing to read, no hang-up) to the end of the wait, so that the first look at it
// afterwards can be left out. Answered once per wait, and only within the clock tick in
// which the wait ended; false whenever it is not known.
bool TakeQuietAfterWait(WakeSource source);
