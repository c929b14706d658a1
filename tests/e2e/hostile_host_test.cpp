// The real program on a host that does not play along: odd files where the configuration
// should be, a sysop's terminal that stops reading, a caller's line that is full, a
// connection that never answers, clock steps and stray signals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;
using e2e::LineCaller;

// Generous deadlines: the goals (a second, a tenth of a second) are the notes' business.
constexpr int kTimeoutMs = 10000;
constexpr int kPromptlyMs = 5000;
constexpr const char* kConfigMessage = "HEY! Can't Load \"quorbel.cfg\", which is the Config File!";
constexpr const char* kMenuPrompt = "Make your selection please:";
// What the caller receives once for each menu and each listing page (between colour codes).
constexpr const char* kCallerMenu = "utbound Traffic";
constexpr const char* kCallerPage = "Start Time";
constexpr const char* kClosing = "Closing door.....";
constexpr int kBreakExit = 255;
constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// A remote call: John Public on COM1 (a socket pair), ANSI, 45 minutes; an inbound history
// of many blank records. The sysop's screen is the test's terminal.
class HostileCall : public ::testing::Test {
  protected:
    void SetUp() override {
        e2e::WriteJohnPublicCall(dir_);
        dir_.Write("inbound.his", std::string(102 * 400, '\0'));
    }
    // Starts the door and waits until the sysop's screen shows the menu. The door's end
    // of the line holds at most send_buffer bytes (0: the system's default); the test
    // keeps its own copy of that end.
    void Start(LaunchOptions options = {}, int send_buffer = 0) {
        caller_ = std::make_unique<LineCaller>();
        if (send_buffer > 0) {
            ASSERT_EQ(setsockopt(caller_->DoorEnd(), SOL_SOCKET, SO_SNDBUF, &send_buffer,
                                 sizeof send_buffer),
                      0);
        }
        options.working_dir = dir_.Path();
        caller_->HandTo(options);
        options.env.push_back({"FOSSIL_COM1", caller_->Target()});
        door_ = std::make_unique<DoorProcess>(options);
        caller_->SetDoor(door_.get());
        ASSERT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs))
            << door_->ScreenText();
    }

    // The same with no terminal at all, as BBSes start doors; waits for the caller's menu.
    void StartHeadless() {
        caller_ = std::make_unique<LineCaller>();
        LaunchOptions options;
        options.console = e2e::ConsoleMode::Headless;
        options.working_dir = dir_.Path();
        caller_->HandTo(options);
        options.env.push_back({"FOSSIL_COM1", caller_->Target()});
        door_ = std::make_unique<DoorProcess>(options);
        ASSERT_TRUE(caller_->WaitFor(kCallerMenu, kTimeoutMs)) << door_->Errors();
    }

    // The caller opens the inbound listing and leaves it again, n times, reading all.
    void BrowseListing(int n) {
        for (int i = 0; i < n; ++i) {
            const int pages = caller_->Count(kCallerPage);
            const int menus = caller_->Count(kCallerMenu);
            caller_->Type("i");
            ASSERT_TRUE(caller_->WaitFor(kCallerPage, kTimeoutMs, pages + 1));
            caller_->Type("q");
            ASSERT_TRUE(caller_->WaitFor(kCallerMenu, kTimeoutMs, menus + 1));
        }
    }

    // The line has no room left: the door's end of the socket takes nothing more (a byte
    // that finds room goes to the caller, who does not read anyway).
    bool LineFull() const {
        return send(caller_->DoorEnd(), "", 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EAGAIN;
    }

    void ExpectTerminalGivenBack() {
        EXPECT_TRUE(e2e::SameTermios(door_->TermiosBefore(), door_->TermiosNow()))
            << e2e::DescribeTermios(door_->TermiosNow());
    }

    e2e::TempDir dir_;
    std::unique_ptr<LineCaller> caller_;
    std::unique_ptr<DoorProcess> door_;
};

// The sysop's terminal (standard output) stops reading: the caller goes on browsing,
// frames for the sysop are dropped, the picture is whole again once the terminal reads
// again, and SIGTERM still ends the door while the terminal is stuck.
TEST_F(HostileCall, ASysopsTerminalThatStopsReadingHoldsNobodyUp) {
    Start();
    door_->PauseReading(true);
    for (int i = 0; i < 100 && !door_->TerminalFull(); ++i) BrowseListing(1);
    ASSERT_TRUE(door_->TerminalFull()) << "the sysop's terminal never filled up";
    BrowseListing(3);  // the caller is not held up by the stuck screen

    door_->PauseReading(false);
    door_->TerminalReceives("\x1B[2J");  // forget what was shown before
    EXPECT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs))
        << door_->ScreenText();
    EXPECT_TRUE(door_->WaitForText(25, "John Public", kTimeoutMs)) << door_->ScreenText();

    door_->PauseReading(true);
    for (int i = 0; i < 100 && !door_->TerminalFull(); ++i) BrowseListing(1);
    ASSERT_TRUE(door_->TerminalFull());
    door_->Kill(SIGTERM);
    EXPECT_EQ(door_->WaitForExit(kPromptlyMs), kBreakExit);
    ExpectTerminalGivenBack();
}

// The caller stops reading and the line fills up: SIGTERM still ends the door at once,
// through its exit procedures, with the break's exit code.
TEST_F(HostileCall, SigtermEndsTheDoorWhileTheCallersLineIsFull) {
    Start({}, 4096);
    std::string keys;
    for (int i = 0; i < 60; ++i) keys += "iq";
    caller_->Type(keys);  // never read
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LineFull() && std::chrono::steady_clock::now() < deadline) door_->Pump(20);
    ASSERT_TRUE(LineFull()) << "the caller's line never filled up";
    door_->Kill(SIGTERM);
    EXPECT_EQ(door_->WaitForExit(kPromptlyMs), kBreakExit) << door_->ScreenText();
    ExpectTerminalGivenBack();
}

// SIGQUIT ends the door as SIGQUIT does, with the sysop's terminal given back first.
TEST_F(HostileCall, SigquitGivesTheTerminalBackBeforeItEndsTheDoor) {
    Start();
    door_->Kill(SIGQUIT);
    EXPECT_EQ(door_->WaitForExit(kPromptlyMs), 128 + SIGQUIT);
    ExpectTerminalGivenBack();
    EXPECT_TRUE(door_->CursorVisible());
    EXPECT_TRUE(door_->PenIsDefault());
}

// SIGTSTP gives the terminal back while the door is stopped; SIGCONT takes it again and
// draws the whole picture anew, over whatever the shell drew meanwhile.
TEST_F(HostileCall, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
    Start();
    door_->Kill(SIGTSTP);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!door_->Stopped() && std::chrono::steady_clock::now() < deadline) door_->Pump(20);
    ASSERT_TRUE(door_->Stopped());
    ExpectTerminalGivenBack();
    EXPECT_TRUE(door_->CursorVisible());

    door_->TerminalReceives("\x1B[2J$ fg\r\n");
    door_->Kill(SIGCONT);
    EXPECT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, kMenuPrompt, kTimeoutMs))
        << door_->ScreenText();
    EXPECT_TRUE(door_->WaitForText(25, "John Public", kTimeoutMs)) << door_->ScreenText();
    EXPECT_FALSE(e2e::SameTermios(door_->TermiosBefore(), door_->TermiosNow())) << "raw again";
    caller_->Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    ExpectTerminalGivenBack();
}

// A door that a BBS started in a session of its own, with no terminal: nobody could
// continue a stop, so SIGTSTP leaves the call going.
TEST_F(HostileCall, SigtstpDoesNotStopAHeadlessDoor) {
    StartHeadless();
    door_->Kill(SIGTSTP);
    caller_->Type("i");
    EXPECT_TRUE(caller_->WaitFor(kCallerPage, kTimeoutMs)) << caller_->Received();
    EXPECT_FALSE(door_->Stopped());
    caller_->Type("q");
    ASSERT_TRUE(caller_->WaitFor(kCallerMenu, kTimeoutMs, 2));
    caller_->Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
}

// SIGHUP is the caller's hang-up whatever the line (here a socket the BBS handed over):
// the call ends as a lost carrier ends it.
TEST_F(HostileCall, SighupEndsACallOnASocket) {
    StartHeadless();
    door_->Kill(SIGHUP);
    EXPECT_EQ(door_->WaitForExit(kPromptlyMs), 0);
}

// The host's clock is stepped during the call (libfaketime, wall clock only, as a time
// server or a daylight-saving change steps it): neither the time limit nor the inactivity
// limit sees it, and the call goes on to a normal end.
TEST_F(HostileCall, AClockStepChangesNoLimit) {
    if (!std::filesystem::exists(kFakeTimeLibrary)) GTEST_SKIP() << "libfaketime is missing";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    struct Step {
        const char* name;
        const char* after;
    };
    // The wall clock stands still at 10:00:05 until the step.
    const Step steps[] = {
        {"20 s back across the hour", "2026-03-29 09:59:45"},
        {"an hour forward", "2026-03-29 11:00:05"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string clock_file = dir_.Path() + "/faketime.rc";
        std::ofstream(clock_file) << "2026-03-29 10:00:05\n";
        LaunchOptions options;
        options.env = {{"LD_PRELOAD", kFakeTimeLibrary},
                       {"FAKETIME_TIMESTAMP_FILE", clock_file},
                       {"FAKETIME_NO_CACHE", "1"},
                       {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                       {"TZ", "UTC0"},
                       {"ASAN_OPTIONS", asan_options}};
        options.unset_env = {"FAKETIME"};
        Start(options);
        ASSERT_TRUE(door_->WaitForText(25, "45 mins", kTimeoutMs)) << door_->ScreenText();

        std::ofstream(clock_file) << step.after << "\n";
        caller_->Type("x");  // any other key: the menu again, after a look at the clock
        ASSERT_TRUE(caller_->WaitFor(kCallerMenu, kTimeoutMs, 2)) << door_->ScreenText();
        EXPECT_TRUE(door_->WaitForText(25, "45 mins", kTimeoutMs)) << door_->ScreenText();
        caller_->Type("q");
        EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
        EXPECT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, kClosing, 0)) << door_->ScreenText();
    }
}

// A configuration "file" that is a device or a FIFO with an idle writer: it cannot be
// opened, as if it were missing, and the door neither spins nor blocks on it.
TEST(HostileHost, AConfigurationFileThatIsNoRegularFileCannotBeOpened) {
    for (const std::string kind : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(kind);
        e2e::TempDir dir;
        const std::string path = dir.Path() + "/quorbel.cfg";
        int writer = -1;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            writer = open(path.c_str(), O_RDWR | O_CLOEXEC);  // held open, writes nothing
            ASSERT_GE(writer, 0);
        } else {
            ASSERT_EQ(symlink(kind.c_str(), path.c_str()), 0);
        }
        LaunchOptions options;
        options.working_dir = dir.Path();
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kPromptlyMs), 1) << door.ScreenText();
        EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, kConfigMessage, 0)) << door.ScreenText();
        if (writer >= 0) close(writer);
    }
}

// A connection to the port on the loopback address waits for its handshake (SYN sent).
bool ConnectingTo(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (remote == wanted && state == "02") return true;
    }
    return false;
}

// The line is a TCP address that never answers: SIGTERM ends the wait for the connection.
TEST(HostileHost, SigtermEndsAConnectThatNeverAnswers) {
    // A listener with no room in its queue, the one place taken: further connections
    // are neither accepted nor refused.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    e2e::TempDir dir;
    dir.Write("quorbel.cfg", DosLines({"Quorbel Test BBS", "Sam Sysop", "DORINFO.DEF", "0"}));
    dir.Write("DORINFO1.DEF",
              DosLines({"QUORBEL TEST BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "Jane",
                        "Doe", "HERE", "1", "20", "30", "-1"}));
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.env = {{"FOSSIL_COM1", "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))}};
    DoorProcess door(options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool connecting = false;
    while (!connecting && std::chrono::steady_clock::now() < deadline) {
        door.Pump(50);
        connecting = ConnectingTo(ntohs(address.sin_port));
    }
    ASSERT_TRUE(connecting) << door.ScreenText();
    door.Kill(SIGTERM);
    EXPECT_EQ(door.WaitForExit(kPromptlyMs), kBreakExit) << door.ScreenText();
    EXPECT_TRUE(e2e::SameTermios(door.TermiosBefore(), door.TermiosNow()));
    close(queued);
    close(listener);
}

}  // namespace
