#include "platform/pc/multitasker_host.h"

#include <gtest/gtest.h>

#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"
#include "support/fakes.h"

namespace {

// A clock whose waits for input end after a quarter of their time, as if a key came.
class InterruptedClock : public FakeClock {
  public:
    void Sleep(uint32_t ms, bool wake_on_input) override {
        FakeClock::Sleep(wake_on_input ? ms / 4 : ms, wake_on_input);
    }
};

class SlicePacerTest : public ::testing::Test {
  protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override {
        SetClock(nullptr);
        SetWakeFd(WakeSource::Line, -1);
    }

    // A release that follows the previous one after ms of polling, without a wait.
    void ReleaseAfter(uint64_t ms, bool can_wake = true) {
        clock.Advance(ms);
        pacer.Release(can_wake);
    }
    // A release that follows a delay of the door's own, as the spinner's.
    void ReleaseAfterDelay(uint32_t ms) {
        PlatformDelay(ms);
        pacer.Release(true);
    }

    FakeClock clock;
    SlicePacer pacer;
};

TEST_F(SlicePacerTest, TheFirstReleaseReturnsAtOnce) {
    pacer.Release(true);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SlicePacerTest, APollingDoorSleepsLongerAndLongerUpToASecond) {
    pacer.Release(true);
    for (int i = 0; i < 12; ++i) ReleaseAfter(2);
    EXPECT_EQ(clock.sleeps,
              (std::vector<uint32_t>{4, 8, 16, 32, 64, 128, 256, 512, 1000, 1000, 1000, 1000}));
}

TEST_F(SlicePacerTest, WithoutAWakeSourceTheTickStaysShort) {
    pacer.Release(false);
    for (int i = 0; i < 4; ++i) ReleaseAfter(2, false);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{4, 4, 4, 4}));
}

TEST_F(SlicePacerTest, ADoorThatRestedOnItsOwnIsNotHeldUp) {
    pacer.Release(true);
    for (int i = 0; i < 4; ++i) ReleaseAfter(2);
    clock.sleeps.clear();
    // The spinner's rhythm: a 40 ms delay between releases; only the delays are slept.
    for (int i = 0; i < 5; ++i) ReleaseAfterDelay(40);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{40, 40, 40, 40, 40}));
    EXPECT_EQ(pacer.tick_ms(), SlicePacer::kFirstTickMs);
    clock.sleeps.clear();
    ReleaseAfter(1);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{4}));
}

// Polling that takes long between releases (a slow machine, other programs taking the
// processor, a tracer) is still polling: the door sleeps instead of spinning.
TEST_F(SlicePacerTest, SlowPollingStillSleeps) {
    pacer.Release(true);
    for (int i = 0; i < 4; ++i) ReleaseAfter(50);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{4, 8, 16, 32}));
}

TEST_F(SlicePacerTest, InputCuttingASleepShortLetsTheNextReleasePass) {
    InterruptedClock interrupted;
    SetClock(&interrupted);
    pacer.Release(true);
    interrupted.Advance(2);
    pacer.Release(true);  // sleeps, and input ends the sleep early
    interrupted.Advance(2);
    pacer.Release(true);  // the door is busy with that input: no sleep
    interrupted.Advance(2);
    pacer.Release(true);  // polling again: the tick starts over
    EXPECT_EQ(interrupted.sleeps, (std::vector<uint32_t>{1, 1}));
}

// The sysop's screen is shown at every release, whether it sleeps or not, so that what the
// door just drew is seen while it waits.
TEST_F(SlicePacerTest, EveryReleaseShowsTheScreen) {
    struct CountingBackend : ConsoleBackend {
        void Present(const ScreenState&) override { ++presents; }
        void PollKeys(KeyBuffer&) override {}
        int presents = 0;
    } backend;
    SetConsoleBackend(&backend);
    pacer.Release(true);  // returns at once
    ReleaseAfter(2);      // sleeps
    SetConsoleBackend(nullptr);
    EXPECT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(backend.presents, 2);
}

TEST_F(SlicePacerTest, ADifferentClockCountsAsARest) {
    pacer.Release(true);
    FakeClock other;
    SetClock(&other);
    pacer.Release(true);
    EXPECT_TRUE(other.sleeps.empty());
}

TEST(LinuxMultitaskerHostTest, AnswersAsAnEnhancedModeHostOverDos710) {
    MultitaskerHost& host = GetMultitaskerHost();
    DosRegisters desqview;
    desqview.ax = multitasker_call::kDesqviewCheck;
    desqview.cx = multitasker_call::kDesqviewCheckCx;
    desqview.dx = multitasker_call::kDesqviewCheckDx;
    host.Interrupt21(desqview);
    EXPECT_EQ(desqview.al(), 0xFF);

    DosRegisters version;
    version.set_ah(multitasker_call::kDosVersion);
    host.Interrupt21(version);
    EXPECT_EQ(version.al(), 7);
    EXPECT_EQ(version.ah(), 10);

    DosRegisters enhanced;
    enhanced.ax = multitasker_call::kEnhancedModeCheck;
    host.Interrupt2F(enhanced);
    EXPECT_EQ(enhanced.al(), 0x04);
}

TEST(LinuxMultitaskerHostTest, TheReleaseSleepsOnTheClockInUse) {
    FakeClock clock;
    SetClock(&clock);
    SetWakeFd(WakeSource::Keyboard, -1);
    SetWakeFd(WakeSource::Line, -1);
    DosRegisters release;
    for (int i = 0; i < 3; ++i) {
        release.ax = multitasker_call::kReleaseSlice;
        GetMultitaskerHost().Interrupt2F(release);
        EXPECT_EQ(release.al(), 0x00);  // supported
    }
    SetClock(nullptr);
    // The first release under a new clock passes; the next ones find the door polling.
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{4, 4}));
}

}  // namespace
