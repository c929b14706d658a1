// Waits on one descriptor: they end when it is ready, when the time is up, and at once on
// the break, whether a signal or Ctrl-C at the sysop's keyboard brings it. Nothing here
// sleeps: every wait either finds its descriptor ready or is cut short.
#include "platform/pc/descriptor_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/signals.h"
#include "recording_backend.h"

namespace {

constexpr int kLongWaitMs = 20000;  // a wait that would fail the test by its length

struct Pipe {
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

class DescriptorWaitTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetConsole(); }
    void TearDown() override {
        SetConsoleBackend(nullptr);
        ResetConsole();
    }
};

TEST_F(DescriptorWaitTest, EndsWhenTheDescriptorIsReadyOrTheTimeIsUp) {
    Pipe line;
    EXPECT_EQ(WaitForDescriptor(line.fds[0], POLLIN, 0), WaitEnd::TimedOut);
    short revents = 0;
    EXPECT_EQ(WaitForDescriptor(line.fds[1], POLLOUT, kLongWaitMs, &revents), WaitEnd::Ready);
    EXPECT_TRUE(revents & POLLOUT);
    close(line.fds[1]);
    line.fds[1] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(WaitForDescriptor(line.fds[0], POLLIN, kLongWaitMs, &revents), WaitEnd::Ready);
    EXPECT_TRUE(revents & POLLHUP) << "the other end went away";
}

TEST_F(DescriptorWaitTest, ABreakSignalEndsEveryWaitFromThenOn) {
    InstallSignalHandlers();
    Pipe line;
    raise(SIGTERM);
    EXPECT_EQ(WaitForDescriptor(line.fds[0], POLLIN, kLongWaitMs), WaitEnd::Break);
    EXPECT_TRUE(ConsoleBreakSeen());
    EXPECT_EQ(WaitForDescriptor(line.fds[0], POLLIN, kLongWaitMs), WaitEnd::Break)
        << "the program is on its way out";
}

// Keys typed at the sysop's keyboard while the door waits on its line are taken into the
// key buffer; Ctrl-C among them is the break.
TEST_F(DescriptorWaitTest, CtrlCAtTheSysopsKeyboardEndsAWaitOnTheLine) {
    class Keyboard : public RecordingBackend {
      public:
        int InputFd() const override { return keys.fds[0]; }
        Pipe keys;
    } keyboard;
    keyboard.Type("ab");
    EXPECT_EQ(write(keyboard.keys.fds[1], "k", 1), 1);  // keys have arrived
    int presses = 0;
    keyboard.on_poll = [&](int) {
        if (++presses == 2) ConsoleRequestBreak();  // the key decoder's Ctrl-C
    };
    SetConsoleBackend(&keyboard);
    Pipe line;
    EXPECT_EQ(WaitForDescriptor(line.fds[0], POLLIN, kLongWaitMs), WaitEnd::Break);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(TheKeyBuffer().Pop().ch, 'a') << "the keys wait in the key buffer";
}

}  // namespace
