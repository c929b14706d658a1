// The sysop's monitor on a headless door: a caller on TCP, the door with no terminal of
// its own and DOOR_MONITOR set, quorbel-monitor on a pseudo-terminal read through libvterm.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::LaunchOptions;
using e2e::LineCaller;

constexpr int kTimeoutMs = 10000;
constexpr const char* kMenuPrompt = "Make your selection please:";
// What the caller receives of the menu prompt between its colour changes.
constexpr const char* kCallersMenuPrompt = "election";
constexpr const char* kStatus = "ALT-C to Chat";
constexpr const char* kAltC =
    "\x1B"
    "c";
constexpr const char* kDetach = "\x1D";  // Ctrl-]

std::string MonitorBinary() {
    return e2e::QuorbelBinary() + "-monitor";
}

// The terminal's first rows as one text, long lines joined again.
std::string FirstLines(DoorProcess& process) {
    return process.RowText(1) + process.RowText(2) + process.RowText(3);
}

// A history file of `records` connections after the record that is passed over.
std::string History(int records) {
    std::string bytes(102, '\0');
    for (int n = 1; n <= records; ++n) {
        std::string record(102, '\0');
        const std::string name = "Node " + std::to_string(n);
        record[20] = static_cast<char>(name.size());
        record.replace(21, name.size(), name);
        bytes += record;
    }
    return bytes;
}

class Monitor : public ::testing::Test {
  protected:
    void SetUp() override {
        e2e::WriteJohnPublicCall(dir_);
        dir_.Write("inbound.his", History(3));
        dir_.Write("outbound.his", History(8 * 501));
        socket_ = dir_.Path() + "/node1.sock";
    }

    // The door with no terminal of its own, at its menu for the caller.
    void StartDoor() {
        LaunchOptions options;
        options.working_dir = dir_.Path();
        options.env = {{"DOOR_CONSOLE", "none"},
                       {"DOOR_MONITOR", dir_.Path() + "/node%N.sock"},
                       {"FOSSIL_COM1", caller_.Target()}};
        door_ = std::make_unique<DoorProcess>(options);
        ASSERT_TRUE(caller_.Accept(kTimeoutMs));
        ASSERT_TRUE(caller_.WaitFor(kCallersMenuPrompt, kTimeoutMs));
        ASSERT_TRUE(std::filesystem::exists(socket_));
    }

    std::unique_ptr<DoorProcess> Attach(const std::string& binary = MonitorBinary(),
                                        std::vector<std::string> args = {}, int rows = 25) {
        LaunchOptions options;
        options.rows = rows;
        options.binary = binary;
        options.args = std::move(args);
        if (options.args.empty()) options.args = {socket_};
        return std::make_unique<DoorProcess>(options);
    }

    void ExpectDoorRunning() {
        EXPECT_FALSE(door_->WaitForExit(200).has_value()) << "the door goes on";
    }

    e2e::TempDir dir_;
    std::string socket_;
    // The caller, at the far end of the door's TCP connection.
    LineCaller caller_{LineCaller::Kind::Tcp};
    std::unique_ptr<DoorProcess> door_;
};

// The sysop attaches, sees the menu and the status line, chats with the caller, leaves
// with Ctrl-]; a second monitor follows the door to its end.
TEST_F(Monitor, ShowsTheDoorChatsWithTheCallerDetachesAndFollowsTheEnd) {
    StartDoor();
    auto sysop = Attach();
    ASSERT_TRUE(sysop->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs))
        << sysop->ScreenText();
    ASSERT_TRUE(sysop->WaitForText(25, kStatus, kTimeoutMs)) << sysop->ScreenText();
    EXPECT_NE(sysop->RowText(25).find("John Public"), std::string::npos);

    sysop->SendKeys(kAltC);
    ASSERT_TRUE(caller_.WaitFor("You are now in CHAT", kTimeoutMs));
    sysop->SendKeys("hello caller");
    EXPECT_TRUE(caller_.WaitFor("hello caller", kTimeoutMs));
    caller_.Type("hi sysop");
    EXPECT_TRUE(sysop->WaitForText(DoorProcess::kAnyRow, "hi sysop", kTimeoutMs))
        << sysop->ScreenText();
    sysop->SendKeys("\x03");  // Ctrl-C: a plain key at a monitor, not a break
    EXPECT_TRUE(caller_.WaitFor("\x03", kTimeoutMs));
    ExpectDoorRunning();

    sysop->SendKeys(kDetach);
    EXPECT_EQ(sysop->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(sysop->WaitForText(DoorProcess::kAnyRow, "detached", 0)) << sysop->ScreenText();
    EXPECT_TRUE(e2e::SameTermios(sysop->TermiosBefore(), sysop->TermiosNow()));
    ExpectDoorRunning();

    auto again = Attach();
    ASSERT_TRUE(again->WaitForText(DoorProcess::kAnyRow, "hi sysop", kTimeoutMs))
        << again->ScreenText();
    caller_.Type("\x1B");  // the caller ends the chat
    ASSERT_TRUE(caller_.WaitFor("Chat with ya later", kTimeoutMs));
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_EQ(again->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(again->WaitForText(DoorProcess::kAnyRow, "the door has ended", 0))
        << again->ScreenText();
    EXPECT_TRUE(again->WaitForText(DoorProcess::kAnyRow, "Closing door", 0)) << again->ScreenText();
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(again->RowText(row).find("Time Left"), std::string::npos) << again->ScreenText();
    }
    EXPECT_TRUE(e2e::SameTermios(again->TermiosBefore(), again->TermiosNow()));
    EXPECT_TRUE(again->CursorVisible());
    EXPECT_FALSE(std::filesystem::exists(socket_)) << "the socket goes with the door";
}

// Four at once, one of them on an 80x24 terminal: the status line on its last row.
TEST_F(Monitor, FourMonitorsWatchOneDoor) {
    StartDoor();
    std::vector<std::unique_ptr<DoorProcess>> monitors;
    for (int i = 0; i < 4; ++i) monitors.push_back(Attach(MonitorBinary(), {}, i == 3 ? 24 : 25));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(monitors[i]->WaitForText(i == 3 ? 24 : 25, kStatus, kTimeoutMs))
            << monitors[i]->ScreenText();
    }
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    for (auto& monitor : monitors) EXPECT_EQ(monitor->WaitForExit(kTimeoutMs), 0);
}

// Only the door's own user (or root) may watch: the socket is the owner's alone, and a
// peer of another user that reaches it anyway is not served.
TEST_F(Monitor, AnotherUserIsRefused) {
    if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to run a monitor as another user";
    }
    StartDoor();
    struct stat status {};
    ASSERT_EQ(stat(socket_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The other user needs to reach the directory and the program.
    chmod(dir_.Path().c_str(), 0755);
    const std::string binary = dir_.Path() + "/quorbel-monitor";
    std::filesystem::copy_file(MonitorBinary(), binary);
    chmod(binary.c_str(), 0755);
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                binary, socket_};

    auto denied = Attach("/usr/bin/setpriv", as_nobody);
    EXPECT_EQ(denied->WaitForExit(kTimeoutMs), 1);
    EXPECT_NE(FirstLines(*denied).find("Permission denied"), std::string::npos)
        << denied->ScreenText();

    chmod(socket_.c_str(), 0666);  // as if the mode had been changed
    auto refused = Attach("/usr/bin/setpriv", as_nobody);
    EXPECT_EQ(refused->WaitForExit(kTimeoutMs), 1);
    EXPECT_NE(FirstLines(*refused).find("does not serve this user"), std::string::npos)
        << refused->ScreenText();
    ExpectDoorRunning();
}

// Of 50 looks at the process 10 ms apart, how many found it running or ready to run: a
// monitor that waits for the door is found asleep nearly every time, one that spins never.
int TimesFoundRunning(pid_t pid) {
    int running = 0;
    for (int i = 0; i < 50; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t state = text.rfind(')');
        if (state != std::string::npos && state + 2 < text.size() && text[state + 2] == 'R') {
            ++running;
        }
        usleep(10000);
    }
    return running;
}

// A stop gives the monitor's terminal back, the continue takes it again and draws the door
// anew, after which the monitor waits again instead of spinning; a hang-up ends it with
// the terminal given back, and the door goes on.
TEST_F(Monitor, StopContinueAndHangUpAreTheMonitorsOwn) {
    StartDoor();
    auto sysop = Attach();
    ASSERT_TRUE(sysop->WaitForText(25, kStatus, kTimeoutMs)) << sysop->ScreenText();
    sysop->Kill(SIGTSTP);
    for (int i = 0; i < 500 && !sysop->Stopped(); ++i) sysop->Pump(20);
    ASSERT_TRUE(sysop->Stopped());
    EXPECT_TRUE(e2e::SameTermios(sysop->TermiosBefore(), sysop->TermiosNow()));
    sysop->TerminalReceives("\x1B[2J$ fg\r\n");
    sysop->Kill(SIGCONT);
    ASSERT_TRUE(sysop->WaitForText(25, kStatus, kTimeoutMs)) << sysop->ScreenText();
    EXPECT_LT(TimesFoundRunning(sysop->Pid()), 25);

    sysop->Kill(SIGHUP);
    EXPECT_EQ(sysop->WaitForExit(kTimeoutMs), 1);
    EXPECT_TRUE(e2e::SameTermios(sysop->TermiosBefore(), sysop->TermiosNow()));
    ExpectDoorRunning();
}

// A socket held by another user (who listened first at the path) may be a fake door: the
// monitor says so and ends before it shows anything or sends a key.
TEST_F(Monitor, ASocketOfAnotherUserIsNotAttachedTo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const int fake = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    ASSERT_EQ(bind(fake, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    const pid_t faker = fork();
    ASSERT_GE(faker, 0);
    if (faker == 0) {
        // The peer's credentials are those of whoever listens.
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fake, 1) != 0) _exit(1);
        const int monitor = accept(fake, nullptr, nullptr);
        const char screen[] = "V\x01\x00\x01enter your password";
        [[maybe_unused]] ssize_t n = write(monitor, screen, sizeof screen);
        char byte;
        while (read(monitor, &byte, 1) == 1) n = write(keys[1], &byte, 1);
        _exit(0);
    }
    close(keys[1]);
    auto spoofed = Attach();
    spoofed->SendKeys("secret\r");
    EXPECT_EQ(spoofed->WaitForExit(kTimeoutMs), 1);
    EXPECT_NE(FirstLines(*spoofed).find("not by this user or root"), std::string::npos)
        << spoofed->ScreenText();
    EXPECT_EQ(spoofed->ScreenText().find("password"), std::string::npos) << spoofed->ScreenText();
    kill(faker, SIGKILL);
    waitpid(faker, nullptr, 0);
    char byte;
    EXPECT_EQ(read(keys[0], &byte, 1), 0) << "no key reached the fake door";
    close(keys[0]);
    close(fake);
}

// A monitor that connects and never reads: the caller pages through 500 pages of the
// listing all the same, while another monitor keeps up.
TEST_F(Monitor, AMonitorThatNeverReadsDoesNotHoldUpAListing) {
    StartDoor();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    const int stuck = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto watching = Attach();
    ASSERT_TRUE(watching->WaitForText(25, kStatus, kTimeoutMs)) << watching->ScreenText();

    constexpr const char* kPagePrompt = "uit";  // of "(Q)uit", between colour changes
    const int before = caller_.Count(kPagePrompt);
    caller_.Type("o");
    for (int page = 1; page <= 500; ++page) {
        ASSERT_TRUE(caller_.WaitFor(kPagePrompt, kTimeoutMs, before + page)) << "page " << page;
        caller_.Type(page < 500 ? "n" : "q");
        watching->Pump(0);
    }
    ASSERT_TRUE(caller_.WaitFor(kCallersMenuPrompt, kTimeoutMs, 2));
    EXPECT_TRUE(watching->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs));
    ExpectDoorRunning();
    close(stuck);
    caller_.Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_EQ(watching->WaitForExit(kTimeoutMs), 0);
}

}  // namespace
