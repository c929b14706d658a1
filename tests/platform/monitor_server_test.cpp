// The door's monitor socket with real monitors on it: what they see, what they type, and
// the monitors that must not cost the door anything.
#include "platform/terminal/monitor_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/line/fossil_driver.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "platform/pc/signals.h"
#include "platform/terminal/monitor_protocol.h"
#include "support/fakes.h"
#include "tests/platform/recording_backend.h"

namespace {

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A monitor as the test drives it: reads whatever has come, keeps the door's picture.
class TestMonitor final : public monitor::Sink {
  public:
    explicit TestMonitor(const std::string& path) : fd_(Connect(path)) {}
    ~TestMonitor() override {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    // Reads all that is there; false once the door has closed the connection.
    bool Read() {
        uint8_t bytes[65536];
        for (;;) {
            const ssize_t count = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (count == 0) return false;
            if (count < 0) return true;
            EXPECT_TRUE(parser_.Feed(bytes, static_cast<std::size_t>(count), *this));
        }
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    bool Message(monitor::Type type, const uint8_t* payload, std::size_t size) override {
        types.push_back(type);
        if (type == monitor::Type::End) exit_code = payload[0];
        if (type == monitor::Type::Row || type == monitor::Type::Cursor) {
            return monitor::ApplyToScreen(type, payload, size, screen);
        }
        return true;
    }
    bool Sees(const ScreenState& door) const {
        return std::memcmp(screen.cells, door.cells, sizeof door.cells) == 0 &&
               screen.cursor_x == door.cursor_x && screen.cursor_y == door.cursor_y;
    }

    std::vector<monitor::Type> types;
    ScreenState screen{};
    int exit_code = -1;

  private:
    int fd_;
    monitor::Parser parser_{monitor::From::Door};
};

class MonitorServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/monitor_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        path_ = dir_ + "/node2.sock";
        setenv("DOOR_MONITOR", (dir_ + "/node%N.sock").c_str(), 1);
        clock_.auto_advance_ms = 1000;  // every wait may admit new monitors
        SetClock(&clock_);
        SetConsoleBackend(&local_);
        ResetConsole();
    }
    void TearDown() override {
        MonitorStop();
        SetConsoleBackend(nullptr);
        SetClock(nullptr);
        unsetenv("DOOR_MONITOR");
        std::filesystem::remove_all(dir_);
    }
    void Present() { GetConsoleBackend().Present(screen_); }
    void Write(int row, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            screen_.cells[row][i] = Cell{static_cast<uint8_t>(text[i]), 0x1E};
        }
    }
    // MonitorStart's line on standard error, empty when it listens.
    std::string Start() {
        testing::internal::CaptureStderr();
        MonitorStart(2);
        return testing::internal::GetCapturedStderr();
    }

    std::string dir_, path_;
    RecordingBackend local_;
    FakeClock clock_;
    ScreenState screen_{};
};

TEST(MonitorSocketPath, PutsInTheNodeNumber) {
    EXPECT_EQ(MonitorSocketPath("/run/bbs/node%N.sock", 12), "/run/bbs/node12.sock");
    EXPECT_EQ(MonitorSocketPath("/run/%N/%N%", 3), "/run/3/3%");
    EXPECT_EQ(MonitorSocketPath("/run/door.sock", 3), "/run/door.sock");
}

TEST_F(MonitorServerTest, AMonitorSeesTheScreenAndTypesTheSysopsKeys) {
    ASSERT_EQ(Start(), "");
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    TestMonitor sysop(path_);
    ASSERT_TRUE(sysop.Connected());
    Write(0, "Quorbel");
    Present();
    EXPECT_EQ(local_.presents, 1) << "the local screen still gets every picture";
    ASSERT_TRUE(sysop.Read());
    EXPECT_EQ(sysop.types.front(), monitor::Type::Hello);
    EXPECT_TRUE(sysop.Sees(screen_));

    sysop.types.clear();
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_TRUE(sysop.types.empty()) << "nothing changed, nothing sent";
    Write(19, "|");
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_EQ(sysop.types, (std::vector{monitor::Type::Row, monitor::Type::Cursor}));
    EXPECT_TRUE(sysop.Sees(screen_));

    std::string keys;
    monitor::AppendKey(keys, KeyStroke{0, 0x2E});  // Alt-C
    monitor::AppendKey(keys, KeyStroke{3, 0x2E});  // Ctrl-C: a plain key here
    sysop.Send(keys);
    KeyBuffer& buffer = TheKeyBuffer();
    GetConsoleBackend().PollKeys(buffer);
    EXPECT_EQ(ConsoleGetKey(), 0);
    EXPECT_EQ(ConsoleGetKey(), 0x2E);
    EXPECT_EQ(ConsoleGetKey(), 3);
    EXPECT_FALSE(ConsoleBreakPending());
}

// A frame wakes every monitor, which costs the door more than drawing it: a change goes at
// once when the last frame is 200 ms old, otherwise with the first picture after that, and
// the door's last picture always goes before the end.
TEST_F(MonitorServerTest, FramesComeAtMostFiveASecondAndTheLastOneAlways) {
    ASSERT_EQ(Start(), "");
    TestMonitor sysop(path_);
    Present();
    ASSERT_TRUE(sysop.Read());
    ASSERT_TRUE(sysop.Sees(screen_));
    clock_.auto_advance_ms = 0;
    const struct {
        uint64_t advance_ms;
        bool shown;
    } steps[] = {{0, false}, {199, false}, {1, true}, {40, false}, {160, true}, {500, true}};
    char spinner = 'a';
    for (const auto& step : steps) {
        SCOPED_TRACE(step.advance_ms);
        clock_.Advance(step.advance_ms);
        Write(19, std::string(1, spinner++));
        Present();
        ASSERT_TRUE(sysop.Read());
        EXPECT_EQ(sysop.Sees(screen_), step.shown);
    }
    EXPECT_EQ(local_.presents, 7) << "the local screen gets every picture";
    Write(19, "z");
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_FALSE(sysop.Sees(screen_));
    try {
        Halt(0);
    } catch (const ProgramHalt&) {
    }
    GetConsoleBackend().Restore();
    EXPECT_FALSE(sysop.Read());
    EXPECT_TRUE(sysop.Sees(screen_)) << "the held picture before the end";
    EXPECT_EQ(sysop.types.back(), monitor::Type::End);
    ResetExitChain();
}

// A stop (SIGTSTP) and the continue reach the sysop's terminal under the socket.
TEST_F(MonitorServerTest, StopAndContinueReachTheTerminalItWraps) {
    ASSERT_EQ(Start(), "");
    GetConsoleBackend().Suspend();
    GetConsoleBackend().Resume();
    EXPECT_EQ(local_.suspends, 1);
    EXPECT_EQ(local_.resumes, 1);
}

// Nobody attached costs the waits nothing but a look for new monitors now and then.
TEST_F(MonitorServerTest, NewMonitorsAreLookedForAtTheFirstWaitThenEveryQuarterSecond) {
    clock_.auto_advance_ms = 0;
    ASSERT_EQ(Start(), "");
    Present();  // the first wait looks
    TestMonitor sysop(path_);
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_TRUE(sysop.types.empty());
    clock_.Advance(249);
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_TRUE(sysop.types.empty());
    clock_.Advance(1);
    Present();
    ASSERT_TRUE(sysop.Read());
    EXPECT_TRUE(sysop.Sees(screen_));
}

// A monitor types the sysop's keys: while one is attached the door has a keyboard, also
// when the local screen has none (memory only, or a terminal that hung up).
TEST_F(MonitorServerTest, AnAttachedMonitorIsAKeyboard) {
    SetConsoleBackend(nullptr);
    ASSERT_EQ(Start(), "");
    EXPECT_FALSE(ConsoleHasKeyboard());
    auto sysop = std::make_unique<TestMonitor>(path_);
    Present();
    EXPECT_TRUE(ConsoleHasKeyboard());
    sysop.reset();  // Ctrl-] at the monitor
    GetConsoleBackend().PollKeys(TheKeyBuffer());
    EXPECT_FALSE(ConsoleHasKeyboard());
}

TEST_F(MonitorServerTest, AMonitorThatDoesNotReadLosesFramesThenGetsTheWholePicture) {
    ASSERT_EQ(Start(), "");
    TestMonitor asleep(path_);
    TestMonitor awake(path_);
    // Far more than any socket holds: every frame changes every row.
    for (int frame = 0; frame < 3000; ++frame) {
        for (int row = 0; row < kScreenRows; ++row) Write(row, "frame " + std::to_string(frame));
        Present();
        ASSERT_TRUE(awake.Read());
    }
    EXPECT_TRUE(awake.Sees(screen_));
    ASSERT_TRUE(asleep.Read());
    EXPECT_FALSE(asleep.Sees(screen_)) << "frames were dropped for it";
    Write(3, "the last picture");
    Present();
    ASSERT_TRUE(asleep.Read());
    EXPECT_TRUE(asleep.Sees(screen_));
    ASSERT_TRUE(awake.Read());
    EXPECT_TRUE(awake.Sees(screen_));
}

TEST_F(MonitorServerTest, ABrokenMonitorIsDroppedAlone) {
    ASSERT_EQ(Start(), "");
    TestMonitor broken(path_);
    TestMonitor good(path_);
    Present();
    broken.Send("garbage");
    GetConsoleBackend().PollKeys(TheKeyBuffer());
    EXPECT_TRUE(TheKeyBuffer().Empty());
    Write(1, "still here");
    Present();
    EXPECT_FALSE(broken.Read()) << "the door closed it";
    ASSERT_TRUE(good.Read());
    EXPECT_TRUE(good.Sees(screen_));
}

TEST_F(MonitorServerTest, AMonitorBeyondTheLimitIsToldSo) {
    ASSERT_EQ(Start(), "");
    std::vector<std::unique_ptr<TestMonitor>> monitors;
    for (int i = 0; i <= kMaxMonitors; ++i)
        monitors.push_back(std::make_unique<TestMonitor>(path_));
    Present();
    Present();  // a wait admits a few at a time
    for (int i = 0; i < kMaxMonitors; ++i) {
        ASSERT_TRUE(monitors[i]->Read());
        EXPECT_TRUE(monitors[i]->Sees(screen_)) << "monitor " << i;
    }
    EXPECT_FALSE(monitors.back()->Read());
    EXPECT_EQ(monitors.back()->types, std::vector{monitor::Type::Refused});
}

TEST_F(MonitorServerTest, TheEndTellsTheMonitorsAndRemovesTheSocket) {
    ASSERT_EQ(Start(), "");
    TestMonitor sysop(path_);
    Present();
    try {
        Halt(3);  // sets the exit code the monitors are told
    } catch (const ProgramHalt&) {
    }
    GetConsoleBackend().Restore();
    EXPECT_EQ(local_.restores, 1);
    EXPECT_FALSE(sysop.Read());
    EXPECT_EQ(sysop.types.back(), monitor::Type::End);
    EXPECT_EQ(sysop.exit_code, 3);
    EXPECT_FALSE(std::filesystem::exists(path_));
    ResetExitChain();
}

// A socket that took the place of ours (the path removed by hand, another door started)
// is not the door's to remove.
TEST_F(MonitorServerTest, TheEndRemovesOnlyItsOwnSocket) {
    ASSERT_EQ(Start(), "");
    ASSERT_EQ(unlink(path_.c_str()), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    const int other = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    GetConsoleBackend().Restore();
    EXPECT_TRUE(std::filesystem::exists(path_));
    close(other);
}

// A signal that ends the door without its exit procedures (a fault, SIGQUIT, SIGUSR1)
// still removes the socket, but only while it is the door's own.
TEST_F(MonitorServerTest, ASignalThatEndsTheDoorRemovesItsSocketToo) {
    EXPECT_EXIT(
        {
            InstallSignalHandlers();
            MonitorStart(2);
            raise(SIGUSR1);
        },
        testing::KilledBySignal(SIGUSR1), "");
    EXPECT_FALSE(std::filesystem::exists(path_));

    EXPECT_EXIT(
        {
            InstallSignalHandlers();
            MonitorStart(2);
            unlink(path_.c_str());
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, path_.c_str());
            const int other = socket(AF_UNIX, SOCK_STREAM, 0);
            bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            raise(SIGQUIT);
        },
        testing::KilledBySignal(SIGQUIT), "");
    EXPECT_TRUE(std::filesystem::exists(path_));
}

// A socket left by a door that died is replaced; a live one, or anything else, is left
// alone at the cost of one line on standard error.
TEST_F(MonitorServerTest, AStaleSocketIsReplacedALiveOneIsLeftAlone) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    const int other = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(other, 1), 0);
    std::string error = Start();
    EXPECT_NE(error.find("another door is listening there"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1);
    EXPECT_EQ(&GetConsoleBackend(), &local_);

    close(other);  // the other door died without removing its socket
    ASSERT_EQ(Start(), "");
    TestMonitor sysop(path_);
    Present();
    EXPECT_TRUE(sysop.Read());
    EXPECT_EQ(sysop.types.front(), monitor::Type::Hello);
}

TEST_F(MonitorServerTest, AFileOrAPathThatCannotBeMadeCostsOneLine) {
    { std::ofstream(path_) << "not a socket"; }
    std::string error = Start();
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(path_));

    setenv("DOOR_MONITOR", (dir_ + "/missing/node%N.sock").c_str(), 1);
    error = Start();
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(&GetConsoleBackend(), &local_);
}

}  // namespace

namespace {

// With standard error on the caller's line (a BBS that runs the door with 2>&1), a set-up
// error of the monitor is for the sysop alone and is not written there.
TEST_F(MonitorServerTest, ASetUpErrorNeverGoesToTheCallersLine) {
    setenv("DOOR_MONITOR", (dir_ + "/missing/node%N.sock").c_str(), 1);
    LineTarget callers_line;
    callers_line.kind = LineTarget::Kind::Descriptor;
    callers_line.fd = STDERR_FILENO;
    SetFossilPortLine(0, callers_line, "door32.sys");
    SetCallersLineCheck(FossilLineUsesDescriptor);  // as the program's frame wires it
    const std::string error = Start();
    SetCallersLineCheck(nullptr);
    ClearFossilPortLines();
    EXPECT_EQ(error, "");
    EXPECT_EQ(&GetConsoleBackend(), &local_);
}

TEST(MonitorDirectorySafe, OnlyTheDoorsUserOrRootMayChangeTheDirectory) {
    constexpr uid_t kDoor = 1000, kOther = 1001;
    const struct {
        uid_t owner;
        mode_t mode;
        bool safe;
    } cases[] = {
        {kDoor, 0700, true},  {0, 0755, true},       {0, 01777, true},
        {kDoor, 01770, true}, {kOther, 0700, false}, {kOther, 01777, false},
        {kDoor, 0777, false}, {kDoor, 0770, false},  {0, 0757, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
        std::string why;
        EXPECT_EQ(MonitorDirectorySafe(c.owner, c.mode, kDoor, why), c.safe);
        EXPECT_EQ(why.empty(), c.safe) << why;
    }
}

// A directory that others may write into is refused unless it is sticky; in a sticky one
// the socket is the owner's alone from the start, and another user's socket stays.
TEST_F(MonitorServerTest, ADirectoryOthersMayChangeIsRefusedUnlessSticky) {
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    std::string error = Start();
    EXPECT_NE(error.find("not sticky"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(&GetConsoleBackend(), &local_);

    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    ASSERT_EQ(Start(), "");
    struct stat made {};
    ASSERT_EQ(lstat(path_.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    MonitorStop();
    EXPECT_FALSE(std::filesystem::exists(path_));

    if (geteuid() != 0) GTEST_SKIP() << "needs root to leave another user's socket there";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    const int other = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(other);  // stale, but not the door's user's
    ASSERT_EQ(lchown(path_.c_str(), 65534, 65534), 0);
    error = Start();
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(path_));
}

}  // namespace
