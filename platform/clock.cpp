// STUB: to be replaced by the platform core.
#include "platform/clock.h"

namespace {
// Supplies the time and the waits through one replaceable clock; until SetClock installs another,
// time stands at zero and every wait returns at once.
class NullClock : public Clock {
public:
    TimeOfDay Now() override { return {}; }
    uint64_t MonotonicMs() override { return 0; }
    void Sleep(uint32_t, bool) override {}
};
Clock* current = nullptr;
}  // namespace

Clock& GetClock() {
    static NullClock system;
    return current ? *current : system;
}
// Only the pointer is kept, so the clock must outlive its use; null brings the still one back.
void SetClock(Clock* clock) { current = clock; }
TimeOfDay GetTimeOfDay() { return GetClock().Now(); }
void FlushBeforeWait() {}
void PlatformDelay(uint32_t ms) { GetClock().Sleep(ms, false); }
void PlatformIdle(uint32_t ms) { GetClock().Sleep(ms, true); }
void SetWakeFd(WakeSource, int) {}
int GetWakeFd(WakeSource) { return -1; }
