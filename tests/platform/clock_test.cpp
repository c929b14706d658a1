// The system clock and the waits built on it. The waits here all end at once because a
// descriptor is already readable: nothing in these tests sleeps.
#include "platform/pc/clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/signals.h"
#include "recording_backend.h"
#include "support/fakes.h"

namespace {

constexpr uint32_t kLongWaitMs = 20000;  // a wait that would fail the test by its length

// A pipe whose read end is readable (one byte written); closed at the end of the test.
struct ReadablePipe {
    ReadablePipe() {
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(write(fds[1], "k", 1), 1);
    }
    ~ReadablePipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

class SystemClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetClock(nullptr);
        ResetConsole();
    }
    void TearDown() override {
        SetWakeFd(WakeSource::Keyboard, -1);
        SetWakeFd(WakeSource::Line, -1);
        SetConsoleBackend(nullptr);
        ResetConsole();
    }

    // Milliseconds a wait took.
    static uint64_t Timed(uint32_t ms, bool wake_on_input) {
        uint64_t start = GetClock().MonotonicMs();
        GetClock().Sleep(ms, wake_on_input);
        return GetClock().MonotonicMs() - start;
    }
};

TEST_F(SystemClockTest, InputOnTheLineEndsAnIdleWait) {
    ReadablePipe line;
    SetWakeFd(WakeSource::Line, line.fds[0]);
    EXPECT_EQ(GetWakeFd(WakeSource::Line), line.fds[0]);
    EXPECT_LT(Timed(kLongWaitMs, true), kLongWaitMs);
    EXPECT_FALSE(TakeQuietAfterWait(WakeSource::Line));  // the line has something to read
    char byte;
    EXPECT_EQ(read(line.fds[0], &byte, 1), 1);  // the wait took nothing from the owner
}

// A wait that looked at nothing (no time to wait) cannot say that the line stayed quiet.
TEST_F(SystemClockTest, OnlyAWaitThatWatchedToItsEndReportsQuiet) {
    ReadablePipe line;
    SetWakeFd(WakeSource::Line, line.fds[0]);
    GetClock().Sleep(0, false);
    EXPECT_FALSE(TakeQuietAfterWait(WakeSource::Line));
}

TEST_F(SystemClockTest, TheBackendsKeyboardEndsAnIdleWait) {
    class WithInput : public RecordingBackend {
      public:
        int InputFd() const override { return fd; }
        int fd = -1;
    } backend;
    ReadablePipe keys;
    backend.fd = keys.fds[0];
    SetConsoleBackend(&backend);
    EXPECT_EQ(GetWakeFd(WakeSource::Keyboard), keys.fds[0]);
    EXPECT_LT(Timed(kLongWaitMs, true), kLongWaitMs);
    SetConsoleBackend(nullptr);
    EXPECT_EQ(GetWakeFd(WakeSource::Keyboard), -1);
}

TEST_F(SystemClockTest, AHungUpLineEndsAnIdleWait) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[1]);  // the reader now sees a hang-up
    SetWakeFd(WakeSource::Line, fds[0]);
    EXPECT_LT(Timed(kLongWaitMs, true), kLongWaitMs);
    close(fds[0]);
}

TEST_F(SystemClockTest, TheBreakKeyEndsEveryWait) {
    InstallSignalHandlers();
    ASSERT_GE(SignalWakeFd(), 0);
    for (int sig : {SIGTERM, SIGINT}) {
        raise(sig);
        EXPECT_TRUE(ConsoleBreakPending()) << sig;
        EXPECT_LT(Timed(kLongWaitMs, false), kLongWaitMs) << sig;
        raise(sig);
        EXPECT_LT(Timed(kLongWaitMs, true), kLongWaitMs) << sig;
        ResetConsole();
    }
}

// A new size of the sysop's terminal wakes a wait, so that a program with nothing else to
// draw (the monitor) draws the picture at once at that size, however soon it follows the
// last one.
TEST_F(SystemClockTest, AResizeWakesAWait) {
    InstallSignalHandlers();
    DrainSignalWake();
    TakeWindowChanged();
    for (int i = 0; i < 2; ++i) {
        raise(SIGWINCH);
        pollfd wake{SignalWakeFd(), POLLIN, 0};
        EXPECT_EQ(poll(&wake, 1, 0), 1) << i;
        DrainSignalWake();
        EXPECT_TRUE(TakeWindowChanged()) << i;
    }
}

TEST_F(SystemClockTest, HangupAndBrokenPipeDoNotEndTheProgram) {
    InstallSignalHandlers();
    raise(SIGPIPE);
    raise(SIGHUP);
    EXPECT_TRUE(HangupSignalled());
    EXPECT_FALSE(ConsoleBreakPending());
    EXPECT_LT(Timed(kLongWaitMs, true), kLongWaitMs);  // woken to look at the line
}

// The clock is set from the local wall clock and then runs on by itself: asked now, it
// agrees with the wall clock (the program's time zone stays as it was).
TEST_F(SystemClockTest, TimeOfDayStartsFromTheLocalWallClock) {
    const std::time_t wall = std::time(nullptr);
    TimeOfDay t = GetTimeOfDay();
    std::tm local{};
    localtime_r(&wall, &local);
    long clock_seconds = t.hour * 3600L + t.minute * 60L + t.second;
    long expected = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    long difference = (clock_seconds - expected + 86400) % 86400;
    EXPECT_LE(difference, 1);
    EXPECT_LT(t.hundredths, 100);
    TimeOfDay later = GetTimeOfDay();
    long later_seconds = later.hour * 3600L + later.minute * 60L + later.second;
    EXPECT_LE((later_seconds - clock_seconds + 86400) % 86400, 1) << "it runs on, never back";
}

class PlatformWaitTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        SetConsoleBackend(&backend);
    }
    RecordingBackend backend;
};

TEST_F(PlatformWaitTest, EveryWaitShowsTheScreenFirst) {
    PlatformIdle(30);
    PlatformDelay(500);
    EXPECT_EQ(backend.presents, 2);
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{30, 500}));
}

}  // namespace
