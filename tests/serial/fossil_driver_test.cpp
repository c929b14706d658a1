// The Linux FOSSIL driver on real transports of this machine, through the door's serial
// layer: socket pairs, pseudo-terminals, TCP on 127.0.0.1, standard input and output
// through pipes, and telnet against a scripted peer and the system's telnet client.
#include "platform/line/fossil_driver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/line/line_port.h"
#include "platform/line/utf8_codec.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/cp437.h"
#include "platform/pc/signals.h"

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest any single step of these tests may take before it counts as a hang.
constexpr milliseconds kPatience(5000);
constexpr size_t kMegabyte = 1 << 20;

// --- the far side of the line -------------------------------------------------------

struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Reset(); }
    void Reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

bool WaitFor(const std::function<bool()>& done, milliseconds limit = kPatience) {
    auto end = Steady::now() + limit;
    while (!done()) {
        if (Steady::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Reads until `until` says the bytes are complete, the other side ends, or time is up.
std::string PeerReadUntil(int fd, const std::function<bool(const std::string&)>& until,
                          milliseconds limit = kPatience) {
    std::string got;
    auto end = Steady::now() + limit;
    while (!until(got)) {
        auto left = std::chrono::duration_cast<milliseconds>(end - Steady::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char bytes[65536];
        ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<size_t>(n));
    }
    return got;
}

std::string PeerRead(int fd, size_t n) {
    return PeerReadUntil(fd, [n](const std::string& s) { return s.size() >= n; });
}

// Whatever arrives within `quiet`.
std::string PeerReadFor(int fd, milliseconds quiet) {
    return PeerReadUntil(
        fd, [](const std::string&) { return false; }, quiet);
}

void PeerWrite(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The other side closed or hung up: read gives end of file or an error.
bool PeerSeesEnd(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return false;
    char byte;
    return read(fd, &byte, 1) <= 0;
}

struct SocketPair {
    OwnedFd door, peer;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        door.fd = fds[0];
        peer.fd = fds[1];
    }
    std::string Target(const char* options = "") const {
        return "fd:" + std::to_string(door.fd) + options;
    }
};

struct PseudoTerminal {
    OwnedFd master;
    std::string slave_path;
    PseudoTerminal() {
        master.fd = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master.fd, 0);
        EXPECT_EQ(grantpt(master.fd), 0);
        EXPECT_EQ(unlockpt(master.fd), 0);
        slave_path = ptsname(master.fd);
    }
};

struct Listener {
    OwnedFd fd;
    uint16_t port = 0;
    Listener() {
        fd.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(fd.fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(fd.fd, 1), 0);
        getsockname(fd.fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // A connection as a BBS hands it to the door: inherited, so not close-on-exec (the
    // driver refuses a descriptor that is, as one of the door's own).
    int Accept() {
        pollfd p{fd.fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return -1;
        return accept(fd.fd, nullptr, nullptr);
    }
};

// 1 MB that no shifted copy matches, every byte value included (0xFF too).
std::string Pattern(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// What a telnet peer makes of our output: doubled IACs undone, negotiation left out.
std::string TelnetDecode(const std::string& wire) {
    std::string data;
    for (size_t i = 0; i < wire.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(wire[i]);
        if (b != 0xFF || i + 1 == wire.size()) {
            data.push_back(wire[i]);
            continue;
        }
        uint8_t command = static_cast<uint8_t>(wire[++i]);
        if (command == 0xFF) data.push_back(wire[i]);
        if (command >= 0xFB && command <= 0xFE) ++i;  // WILL, WONT, DO, DONT + option
    }
    return data;
}

// --- the door's side ---------------------------------------------------------------

class FossilDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDoorState();
        SetFossilDriver(nullptr);
        SetFossilStallTimes(60000, 30000);
        DoorState.ComPort = 0;
        DoorState.BaudRate = 38400;
    }
    void TearDown() override {
        DoorState.ComPort = 0;
        FossilDeinit();
        unsetenv("FOSSIL_COM1");
        SetFossilStallTimes(60000, 30000);
    }

    static bool Open(const std::string& target) {
        setenv("FOSSIL_COM1", target.c_str(), 1);
        return FossilInit();
    }
    static bool CarrierLost() {
        return WaitFor([] { return !FossilCarrier(); });
    }
    // n bytes from the caller, each after a data-ready status.
    static std::string Receive(size_t n) {
        std::string got;
        while (got.size() < n && WaitFor([] { return FossilCharReady(); })) {
            uint8_t ch = 0;
            FossilReadChar(ch);
            got.push_back(static_cast<char>(ch));
        }
        return got;
    }
    // Sends bytes the way the door does: texts of up to 255 bytes.
    static void SendAll(const std::string& bytes, bool stop_without_carrier = false) {
        for (size_t at = 0; at < bytes.size(); at += 255) {
            FossilSend(std::string_view(bytes).substr(at, 255));
            if (stop_without_carrier && !FossilCarrier()) return;
        }
    }
};

TEST_F(FossilDriverTest, PortWithoutUsableLineGivesNoSignature) {
    const char* targets[] = {nullptr,        "modem",       "fd:987",
                             "/nonexistent", "stdio,fancy", "tcp:127.0.0.1:1"};
    for (const char* target : targets) {
        SCOPED_TRACE(target ? target : "(no variable)");
        if (target)
            setenv("FOSSIL_COM1", target, 1);
        else
            unsetenv("FOSSIL_COM1");
        EXPECT_FALSE(FossilInit());
        EXPECT_FALSE(FossilCarrier());
        EXPECT_FALSE(FossilCharReady());
        FossilSend("ignored");
        FossilFlushOutput();
        FossilDeinit();
    }
}

TEST_F(FossilDriverTest, PortOutOfRangeHasNoEffectOnTheOpenLine) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    for (int16_t port : {int16_t{-1}, int16_t{kFossilPortCount}}) {
        SCOPED_TRACE(port);
        for (uint8_t function : {0x04, 0x03, 0x01, 0x06, 0x08, 0x09, 0x05}) {
            FossilRegisters regs;
            regs.set_ah(function);
            regs.dx = static_cast<uint16_t>(port);
            GetFossilDriver().Interrupt14(regs);
            EXPECT_EQ(regs.ax, 0) << "function " << int{function};
        }
        DoorState.ComPort = port;
        EXPECT_FALSE(FossilCarrier());
        FossilLowerDtr();  // the sysop's hang-up key in local mode
    }
    DoorState.ComPort = 0;
    EXPECT_TRUE(FossilCarrier());
}

TEST_F(FossilDriverTest, SocketPairCarriesBytesBothWaysUnchanged) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    EXPECT_TRUE(FossilCarrier());
    FossilSend(std::string_view("Hello\r\n\0\xFF", 9));
    FossilDriverFlushPending();
    EXPECT_EQ(PeerRead(line.peer.fd, 9), std::string("Hello\r\n\0\xFF", 9));
    EXPECT_EQ(GetFossilLineStats(0).writes, 1u);  // nine transmit calls, one write

    PeerWrite(line.peer.fd, std::string("ab\0\xFF\r\n", 6));
    EXPECT_EQ(Receive(6), std::string("ab\0\xFF\r\n", 6));
    EXPECT_FALSE(FossilCharReady());

    FossilDeinit();  // the BBS's descriptor stays open and connected
    EXPECT_NE(fcntl(line.door.fd, F_GETFD), -1);
    EXPECT_EQ(PeerReadFor(line.peer.fd, milliseconds(20)), "");
    EXPECT_EQ(send(line.door.fd, "x", 1, MSG_NOSIGNAL), 1);
}

// Function 01h answers with the line status (AH) and modem status (AL) after queueing
// the byte, in each state the transmit buffer and the line can be in.
TEST_F(FossilDriverTest, TransmitAnswersTheStatusAfterQueueing) {
    auto transmit = [](uint8_t byte) {
        FossilRegisters regs;
        regs.set_ah(0x01);
        regs.set_al(byte);
        regs.dx = 0;
        GetFossilDriver().Interrupt14(regs);
        return regs.ax;
    };
    constexpr uint16_t kRoom = 0x2000, kEmpty = 0x4000, kDataReady = 0x0100;
    constexpr uint16_t kCarrierAndBit3 = 0x0088, kBit3 = 0x0008;
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));

    EXPECT_EQ(transmit('a'), kRoom | kCarrierAndBit3);  // into an empty buffer
    EXPECT_EQ(transmit('b'), kRoom | kCarrierAndBit3);  // behind queued output
    PeerWrite(line.peer.fd, "k");
    ASSERT_TRUE(WaitFor([] { return FossilCharReady(); }));  // the poll also sent "ab"
    EXPECT_EQ(transmit('c'), kRoom | kDataReady | kCarrierAndBit3);
    EXPECT_EQ(transmit('d'), kRoom | kDataReady | kCarrierAndBit3);
    EXPECT_EQ(Receive(1), "k");

    // The byte that fills the buffer leaves no room; the next one makes room by writing.
    FossilDriverFlushPending();
    for (size_t i = 1; i < LinePort::kTransmitCapacity; ++i) {
        ASSERT_EQ(transmit('x'), kRoom | kCarrierAndBit3) << "byte " << i;
    }
    EXPECT_EQ(transmit('y'), kCarrierAndBit3);
    EXPECT_EQ(transmit('z'), kRoom | kCarrierAndBit3);
    std::string sent = PeerRead(line.peer.fd, 4 + LinePort::kTransmitCapacity);
    EXPECT_EQ(sent.substr(0, 4), "abcd");
    EXPECT_EQ(sent.back(), 'y');

    line.peer.Reset();
    ASSERT_TRUE(CarrierLost());
    EXPECT_EQ(transmit('a'), kRoom | kEmpty | kBit3);  // nobody to send to
    FossilDeinit();
    EXPECT_EQ(transmit('a'), 0);  // a closed port gives no answer
}

TEST_F(FossilDriverTest, WakeDescriptorFollowsThePort) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    EXPECT_EQ(GetWakeFd(WakeSource::Line), line.door.fd);
    FossilDeinit();
    EXPECT_EQ(GetWakeFd(WakeSource::Line), -1);
}

TEST_F(FossilDriverTest, ReceiveBufferStaysBoundedUnderAFlood) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    std::string flood = Pattern(64 * 1024);
    PeerWrite(line.peer.fd, flood);
    ASSERT_TRUE(WaitFor([] { return FossilCharReady(); }));
    for (int i = 0; i < 100; ++i) FossilCharReady();
    EXPECT_LE(GetFossilLineStats(0).bytes_read, 4096u);  // the rest waits in the socket
    EXPECT_EQ(Receive(flood.size()), flood);
}

class FossilStreamTest : public FossilDriverTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FossilStreamTest, MegabyteArrivesCompleteAndInOrder) {
    const bool telnet = GetParam();
    SocketPair line;
    ASSERT_TRUE(Open(line.Target(telnet ? ",telnet" : "")));
    std::string sent = Pattern(kMegabyte);
    std::string wire;
    std::thread reader([&] {
        wire = PeerReadUntil(line.peer.fd, [&](const std::string& s) {
            return (telnet ? TelnetDecode(s) : s).size() >= sent.size();
        });
    });
    SendAll(sent);
    FossilFlushOutput();
    reader.join();
    EXPECT_TRUE(FossilCarrier());
    std::string arrived = telnet ? TelnetDecode(wire) : wire;
    EXPECT_EQ(arrived.size(), sent.size());
    EXPECT_TRUE(arrived == sent) << "bytes lost, changed or out of order";
    FossilLineStats stats = GetFossilLineStats(0);
    EXPECT_LT(stats.writes, kMegabyte / 64) << "output must leave in large writes";
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, FossilStreamTest, ::testing::Bool());

TEST_F(FossilDriverTest, PeerHangingUpDuringOutputIsLostCarrier) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    std::thread reader([&] {
        PeerRead(line.peer.fd, 64 * 1024);
        line.peer.Reset();
    });
    SendAll(Pattern(8 * kMegabyte), true);
    reader.join();
    EXPECT_TRUE(CarrierLost());
    FossilFlushOutput();  // returns at once: nobody is left
    FossilPurgeOutput();
    FossilSend("after");
}

TEST_F(FossilDriverTest, PeerThatStopsReadingEndsAsLostCarrier) {
    SetFossilStallTimes(300, 30000);
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    auto start = Steady::now();
    SendAll(Pattern(4 * kMegabyte), true);  // far more than the socket holds
    EXPECT_FALSE(FossilCarrier());
    FossilFlushOutput();
    EXPECT_LT(Steady::now() - start, kPatience);
}

TEST_F(FossilDriverTest, FlushGivesUpOnALineThatTakesNothing) {
    SetFossilStallTimes(60000, 300);
    SocketPair line;
    // The socket is already full when the door starts.
    std::string block(65536, 'x');
    while (send(line.door.fd, block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    ASSERT_TRUE(Open(line.Target()));
    FossilSend("tail");
    auto start = Steady::now();
    FossilFlushOutput();
    EXPECT_LT(Steady::now() - start, kPatience);
    EXPECT_TRUE(FossilCarrier());  // given up on, not hung up
}

// After a break nothing waits for a line that takes nothing: the output the line has no
// room for goes nowhere and the flush of the exit procedures returns without a wait (with
// the stall time at its 60 s, any wait for room would hold the test up for a minute).
TEST_F(FossilDriverTest, AfterABreakAFullLineHoldsNothingUp) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target()));
    ConsoleRequestBreak();
    SendAll(Pattern(4 * kMegabyte), true);  // far more than the socket holds; never read
    FossilFlushOutput();
    EXPECT_EQ(GetFossilLineStats(0).polls, 0u) << "waited for room on the line";
    EXPECT_TRUE(FossilCarrier()) << "not hung up: the program ends on its break";
    ResetConsole();
}

TEST_F(FossilDriverTest, PseudoTerminalIsRawBothWaysAndLosesCarrierWhenClosed) {
    PseudoTerminal pty;
    DoorState.BaudRate = 19200;
    ASSERT_TRUE(Open(pty.slave_path));
    const std::string text = "one\ntwo\r\n\x1B[0m";
    FossilSend(text);
    FossilDriverFlushPending();
    EXPECT_EQ(PeerRead(pty.master.fd, text.size()), text);  // no newline translation
    PeerWrite(pty.master.fd, "k\r\x03");
    EXPECT_EQ(Receive(3), "k\r\x03");  // no CR translation, no signals
    EXPECT_TRUE(FossilCarrier());
    pty.master.Reset();
    EXPECT_TRUE(CarrierLost());
}

struct DtrCase {
    const char* name;
    bool pty;
};

class FossilDtrTest : public FossilDriverTest, public ::testing::WithParamInterface<DtrCase> {};

TEST_P(FossilDtrTest, LoweringDtrEndsTheCall) {
    SocketPair pair;
    PseudoTerminal pty;
    int peer = GetParam().pty ? pty.master.fd : pair.peer.fd;
    ASSERT_TRUE(Open(GetParam().pty ? pty.slave_path : pair.Target()));
    FossilSend("bye");
    FossilLowerDtr();
    EXPECT_FALSE(FossilCarrier());
    EXPECT_TRUE(PeerSeesEnd(peer));
    FossilDeinit();
}

INSTANTIATE_TEST_SUITE_P(Transports, FossilDtrTest,
                         ::testing::Values(DtrCase{"socket", false}, DtrCase{"pty", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FossilDriverTest, TcpConnectsAtInitAndClosesAtDeinit) {
    Listener listener;
    std::string target = "tcp:127.0.0.1:" + std::to_string(listener.port);
    ASSERT_TRUE(Open(target));
    OwnedFd peer(listener.Accept());
    ASSERT_GE(peer.fd, 0);
    FossilSend("over tcp");
    FossilFlushOutput();
    EXPECT_EQ(PeerRead(peer.fd, 8), "over tcp");
    PeerWrite(peer.fd, "ok");
    EXPECT_EQ(Receive(2), "ok");
    FossilDeinit();
    EXPECT_TRUE(PeerSeesEnd(peer.fd));

    ASSERT_TRUE(Open(target));  // and a caller who hangs up
    OwnedFd second(listener.Accept());
    ASSERT_GE(second.fd, 0);
    EXPECT_TRUE(FossilCarrier());
    second.Reset();
    EXPECT_TRUE(CarrierLost());
}

// The child: a door on its standard input and output. It echoes one line with a prefix,
// then waits for the end of its input; the exit code tells the parent what went wrong.
[[noreturn]] void StdioDoor(int in_fd, int out_fd) {
    dup2(in_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    int flags_before = fcntl(STDIN_FILENO, F_GETFL);
    setenv("FOSSIL_COM1", "stdio", 1);
    DoorState.ComPort = 0;
    if (!FossilInit()) _exit(10);
    std::string line;
    while (line.empty() || line.back() != '\r') {
        if (!WaitFor([] { return FossilCharReady() || !FossilCarrier(); })) _exit(11);
        uint8_t ch = 0;
        FossilReadChar(ch);
        line.push_back(static_cast<char>(ch));
    }
    FossilSend("got:" + line);
    FossilFlushOutput();
    if (!WaitFor([] { return !FossilCarrier(); })) _exit(12);  // the parent closes our input
    FossilDeinit();
    if (fcntl(STDOUT_FILENO, F_GETFD) == -1) _exit(13);  // stdio stays the BBS's
    if (fcntl(STDIN_FILENO, F_GETFL) != flags_before) _exit(14);
    _exit(0);
}

TEST_F(FossilDriverTest, StdioThroughPipes) {
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(to_door[1]);  // or our input never ends
        close(from_door[0]);
        StdioDoor(to_door[0], from_door[1]);
    }
    close(to_door[0]);
    close(from_door[1]);
    OwnedFd write_end(to_door[1]), read_end(from_door[0]);
    PeerWrite(write_end.fd, "ping\r");
    EXPECT_EQ(PeerRead(read_end.fd, 9), "got:ping\r");
    write_end.Reset();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The child: a door on its standard input and output (a pseudo-terminal, as a BBS gives
// it) that sees SIGHUP; the exit code tells whether the carrier went with it.
[[noreturn]] void HangupDoor(const std::string& slave) {
    int fd = open(slave.c_str(), O_RDWR);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    InstallSignalHandlers();
    setenv("FOSSIL_COM1", "stdio", 1);
    DoorState.ComPort = 0;
    if (!FossilInit()) _exit(10);
    if (!FossilCarrier()) _exit(11);
    raise(SIGHUP);
    if (!WaitFor([] { return !FossilCarrier(); })) _exit(12);
    _exit(0);
}

TEST_F(FossilDriverTest, SighupOnStandardInputIsLostCarrier) {
    PseudoTerminal pty;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) HangupDoor(pty.slave_path);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Telnet bytes, spelled out.
#define T_IAC "\xFF"
#define T_WILL "\xFB"
#define T_WONT "\xFC"
#define T_DO "\xFD"
#define T_DONT "\xFE"
#define T_ECHO "\x01"
#define T_SGA "\x03"
#define T_TTYPE "\x18"

TEST_F(FossilDriverTest, TelnetAgainstAScriptedPeer) {
    SocketPair line;
    ASSERT_TRUE(Open(line.Target(",telnet")));
    EXPECT_EQ(PeerRead(line.peer.fd, 9), T_IAC T_WILL T_ECHO T_IAC T_WILL T_SGA T_IAC T_DO T_SGA);

    std::string peer_says =
        T_IAC T_DO T_ECHO T_IAC T_DO T_SGA T_IAC T_WILL T_SGA T_IAC T_DO T_TTYPE "a\r";
    peer_says += std::string("\0b\r", 3);
    PeerWrite(line.peer.fd, peer_says);
    PeerWrite(line.peer.fd, "\n" T_IAC T_IAC "c");  // CR LF and IAC IAC split across reads
    EXPECT_EQ(Receive(5), "a\rb\r\xFF");
    EXPECT_EQ(Receive(1), "c");
    FossilDriverFlushPending();
    EXPECT_EQ(PeerReadFor(line.peer.fd, milliseconds(50)),
              T_IAC T_WONT T_TTYPE);  // and nothing more

    FossilSend("\xFFok");
    FossilFlushOutput();
    EXPECT_EQ(PeerRead(line.peer.fd, 4), T_IAC T_IAC "ok");
}

// The bytes the driver takes without an interrupt (room it lends behind queued output)
// get the answer the interrupt gives, join the interrupt's bytes in order, and end where
// the interrupt's usual case ends.
TEST_F(FossilDriverTest, LentRoomAnswersAndQueuesAsTheInterrupt) {
    constexpr uint16_t kRoom = 0x2000, kDataReady = 0x0100, kCarrierAndBit3 = 0x0088;
    FossilDriver& driver = GetFossilDriver();
    SocketPair line;
    ASSERT_TRUE(Open(line.Target(",telnet")));
    ASSERT_EQ(PeerRead(line.peer.fd, 9), T_IAC T_WILL T_ECHO T_IAC T_WILL T_SGA T_IAC T_DO T_SGA);
    for (uint8_t byte : {0x61, 0x62, 0xFF, 0x63}) {  // a b FFh c
        EXPECT_EQ(driver.TransmitWait(0, byte), kRoom | kCarrierAndBit3) << byte;
    }
    PeerWrite(line.peer.fd, "k");
    ASSERT_TRUE(WaitFor([] { return FossilCharReady(); }));
    EXPECT_EQ(driver.TransmitWait(0, 'd'), kRoom | kDataReady | kCarrierAndBit3);
    EXPECT_EQ(driver.TransmitWait(0, 'e'), kRoom | kDataReady | kCarrierAndBit3);
    EXPECT_EQ(Receive(1), "k");
    FossilDriverFlushPending();
    EXPECT_EQ(PeerRead(line.peer.fd, 7), "ab" T_IAC T_IAC "cde");

    driver.TransmitWait(0, 'w');
    for (size_t i = 2; i < LinePort::kTransmitCapacity; ++i) {
        ASSERT_EQ(driver.TransmitWait(0, 'x'), kRoom | kCarrierAndBit3) << "byte " << i;
    }
    EXPECT_EQ(driver.TransmitWait(0, 'y'), kCarrierAndBit3);  // the byte that fills it
    FossilDriverFlushPending();
    std::string sent = PeerRead(line.peer.fd, LinePort::kTransmitCapacity);
    EXPECT_EQ(sent.front(), 'w');
    EXPECT_EQ(sent.back(), 'y');
}

// The system's telnet client on a pseudo-terminal, connected to a listener whose accepted
// socket the door gets as fd:N,telnet.
TEST_F(FossilDriverTest, TelnetAgainstTheTelnetClient) {
    const char* client = "/usr/bin/telnet";
    if (access(client, X_OK) != 0) GTEST_SKIP() << "no telnet client at " << client;
    Listener listener;
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string port = std::to_string(listener.port);
        execl(client, "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    OwnedFd screen(terminal), socket_fd(listener.Accept());
    ASSERT_GE(socket_fd.fd, 0);
    ASSERT_TRUE(Open("fd:" + std::to_string(socket_fd.fd) + ",telnet"));
    auto contains = [](const char* text) {
        return [text](const std::string& s) { return s.find(text) != std::string::npos; };
    };
    EXPECT_TRUE(
        contains("Escape character")(PeerReadUntil(screen.fd, contains("Escape character"))));
    // Let the client's answers arrive and be answered.
    for (int i = 0; i < 20; ++i) {
        FossilCharReady();
        PeerReadFor(screen.fd, milliseconds(10));
    }
    EXPECT_FALSE(FossilCharReady()) << "negotiation leaked into the caller's keys";

    FossilSend("Welcome \xFF!\r\n");
    FossilFlushOutput();
    EXPECT_TRUE(contains("Welcome \xFF!")(PeerReadUntil(screen.fd, contains("Welcome \xFF!"))));

    PeerWrite(screen.fd, "hi\r");
    std::string typed;
    while (typed.find('\r') == std::string::npos && WaitFor([] { return FossilCharReady(); })) {
        typed += Receive(1);
    }
    EXPECT_EQ(typed, "hi\r");
    EXPECT_FALSE(WaitFor([] { return FossilCharReady(); }, milliseconds(100)))
        << "CR was followed by its LF or NUL";

    FossilLowerDtr();
    EXPECT_TRUE(contains("closed")(PeerReadUntil(screen.fd, contains("closed"))));
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the telnet client did not see the call end";
}

// A UTF-8 line, plain and with telnet: the door's code page 437 goes out as UTF-8 (with
// no FFh for telnet to double), the caller's UTF-8 comes in as code page 437, a character
// split across reads is joined, what code page 437 lacks or is malformed becomes "?".
class FossilUtf8Test : public FossilDriverTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FossilUtf8Test, CodePage437OutUtf8In) {
    const bool telnet = GetParam();
    SocketPair line;
    ASSERT_TRUE(Open(line.Target(telnet ? ",telnet,utf8" : ",utf8")));
    if (telnet) PeerRead(line.peer.fd, 9);  // our offers
    FossilSend("\xB0\xC4-\xFF\x1B[0m\x7F");
    FossilFlushOutput();
    const std::string wire = "\xE2\x96\x91\xE2\x94\x80-\xC2\xA0\x1B[0m\x7F";
    EXPECT_EQ(PeerRead(line.peer.fd, wire.size()), wire);

    PeerWrite(line.peer.fd, "Gr\xC3");
    EXPECT_EQ(Receive(2), "Gr");
    EXPECT_FALSE(WaitFor([] { return FossilCharReady(); }, milliseconds(20)));
    PeerWrite(line.peer.fd,
              "\xBC\xC3\x9F"
              "e \xE2\x82\xAC\x80\r");
    EXPECT_EQ(Receive(7),
              "\x81\xE1"
              "e ??\r");
    EXPECT_FALSE(FossilCharReady());
}

// One byte becomes up to three: a megabyte of every byte value arrives whole and in order
// as UTF-8, and a flood of three-byte characters (cut at every read's end) fills the
// receive buffer no further than its size and loses nothing.
TEST_P(FossilUtf8Test, BuffersHoldTheirLimitsWhenBytesGrow) {
    const bool telnet = GetParam();
    SocketPair line;
    ASSERT_TRUE(Open(line.Target(telnet ? ",telnet,utf8" : ",utf8")));
    if (telnet) PeerRead(line.peer.fd, 9);
    const std::string sent = Pattern(kMegabyte);
    std::string expected;  // the glyphs of 80h-FFh; the controls and ASCII as they are
    for (char byte : sent) {
        expected += static_cast<uint8_t>(byte) < 0x80 ? std::string(1, byte)
                                                      : Cp437ToUtf8(std::string(1, byte));
    }
    std::string wire;
    std::thread reader([&] { wire = PeerRead(line.peer.fd, expected.size()); });
    SendAll(sent);
    FossilFlushOutput();
    reader.join();
    EXPECT_EQ(wire.size(), expected.size());
    EXPECT_TRUE(wire == expected) << "bytes lost, changed or out of order";

    const std::string shade = "\xE2\x96\x91";  // light shade, B0h
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += shade;
    std::thread writer([&] { PeerWrite(line.peer.fd, flood); });
    ASSERT_TRUE(WaitFor([] { return FossilCharReady(); }));
    for (int i = 0; i < 100; ++i) FossilCharReady();
    // The receive buffer holds code page 437 bytes; each came as up to three line bytes,
    // and a character may wait half read.
    EXPECT_LE(GetFossilLineStats(0).bytes_read,
              LinePort::kReceiveCapacity * Utf8Encoder::kLongest + Utf8Encoder::kLongest);
    EXPECT_EQ(Receive(20000), std::string(20000, '\xB0'));
    writer.join();
    EXPECT_FALSE(FossilCharReady());
}

INSTANTIATE_TEST_SUITE_P(RawAndTelnet, FossilUtf8Test, ::testing::Bool());

// picocom or screen on a pseudo-terminal in a UTF-8 terminal: the device line takes the
// option as the sockets do.
TEST_F(FossilDriverTest, PseudoTerminalWithUtf8) {
    PseudoTerminal pty;
    ASSERT_TRUE(Open(pty.slave_path + ",utf8"));
    FossilSend("\xDA\xC4\xBF\r\n");
    FossilDriverFlushPending();
    const std::string wire = "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n";
    EXPECT_EQ(PeerRead(pty.master.fd, wire.size()), wire);
    PeerWrite(pty.master.fd, "\xC3\xA9\xE2\x82\xAC\x7F");
    EXPECT_EQ(Receive(3), "\x82?\x7F");
}

// --- what the driver refuses, and how it says why ---------------------------------

// Only a terminal, a socket or a FIFO is a line: a regular file (a sysop's slip), a
// directory or /dev/null is refused before anything is written, and the reason names it.
TEST_F(FossilDriverTest, ALineThatIsNoTerminalSocketOrFifoIsRefused) {
    char dir[] = "/tmp/fossil-refuse-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/inbound.his";
    const std::string content = "history records the door must never touch";
    {
        OwnedFd out(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(write(out.fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
    }
    OwnedFd handed(open(file.c_str(), O_RDWR));
    const struct {
        std::string target;
        std::string problem;
    } cases[] = {
        {file, file + " (FOSSIL_COM1) is not a terminal, socket or FIFO"},
        {dir, std::string(dir) + " (FOSSIL_COM1) is not a terminal, socket or FIFO"},
        {"/dev/null", "/dev/null (FOSSIL_COM1) is not a terminal, socket or FIFO"},
        {"fd:" + std::to_string(handed.fd),
         "descriptor " + std::to_string(handed.fd) +
             " from FOSSIL_COM1 is not a terminal, socket or FIFO"},
        {"fd:9999", "descriptor 9999 from FOSSIL_COM1 is not open"},
        {std::string(dir) + "/missing",
         "cannot open " + std::string(dir) + "/missing (FOSSIL_COM1): No such file or directory"},
        {"com1", "FOSSIL_COM1=\"com1\" names no line the door knows (see README)"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Open(c.target)) << c.target;
        EXPECT_EQ(FossilInitFailure(), c.problem);
        FossilSend("written?");
        FossilFlushOutput();
        FossilDeinit();
    }
    unsetenv("FOSSIL_COM1");
    EXPECT_EQ(FossilInitProblem(1), "no caller's line for COM2: set FOSSIL_COM2 (see README)");
    EXPECT_EQ(FossilInitProblem(16), "COM17 is not a port the door can use (COM1 to COM16)");
    char back[128] = {};
    OwnedFd in(open(file.c_str(), O_RDONLY));
    EXPECT_EQ(std::string(back, static_cast<size_t>(read(in.fd, back, sizeof back))), content);
    unlink(file.c_str());
    rmdir(dir);
}

// A line named from outside the environment (the door, from DOOR32.SYS): used unless
// FOSSIL_COM1 is set; either way the driver knows its descriptor as a caller's line.
TEST_F(FossilDriverTest, APortLineNamedFromOutside) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    OwnedFd far(sv[0]), near(sv[1]);
    OwnedFd copy(dup(near.fd));
    LineTarget target;
    target.kind = LineTarget::Kind::Descriptor;
    target.fd = near.fd;
    SetFossilPortLine(0, target, "door32.sys");
    EXPECT_TRUE(FossilLineUsesDescriptor(copy.fd));
    EXPECT_FALSE(FossilLineUsesDescriptor(STDERR_FILENO));
    ASSERT_TRUE(FossilInit());
    FossilSend("ok");
    FossilFlushOutput();
    FossilDeinit();
    char got[4] = {};
    EXPECT_EQ(read(far.fd, got, sizeof got), 2);

    target.fd = 9999;
    SetFossilPortLine(0, target, "door32.sys");
    EXPECT_FALSE(FossilInit());
    EXPECT_EQ(FossilInitFailure(), "descriptor 9999 from door32.sys is not open");
    EXPECT_TRUE(Open("fd:" + std::to_string(near.fd)));  // the environment wins
    ClearFossilPortLines();
}

// A handle from a drop file that is not a connection the BBS handed over is refused with
// the reason: one end of a pipe (to the BBS's log, say), a listening or an unconnected
// socket, or a descriptor of the door's own (close-on-exec). A refused line is no line:
// standard error there still reaches the sysop. The environment may name a pipe's end,
// never one of the door's own.
TEST_F(FossilDriverTest, AHandleThatIsNotTheBbsConnectionIsRefused) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    OwnedFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
    OwnedFd listening(socket(AF_UNIX, SOCK_STREAM, 0)),
        unconnected(socket(AF_UNIX, SOCK_STREAM, 0));
    const sa_family_t unix_family = AF_UNIX;  // a name of the system's choosing
    ASSERT_EQ(
        bind(listening.fd, reinterpret_cast<const sockaddr*>(&unix_family), sizeof unix_family), 0);
    ASSERT_EQ(listen(listening.fd, 1), 0);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    OwnedFd own(sv[0]), own_peer(sv[1]);
    const struct {
        int fd;
        const char* problem;
    } cases[] = {
        {read_end.fd, "is not open for reading and writing"},
        {write_end.fd, "is not open for reading and writing"},
        {listening.fd, "is a listening socket, not a connection"},
        {unconnected.fd, "is a socket that is not connected"},
        {own.fd, "is the door's own, not a line handed over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        LineTarget target;
        target.kind = LineTarget::Kind::Descriptor;
        target.fd = c.fd;
        SetFossilPortLine(0, target, "door32.sys");
        EXPECT_FALSE(FossilInit());
        EXPECT_EQ(FossilInitFailure(),
                  "descriptor " + std::to_string(c.fd) + " from door32.sys " + c.problem);
        EXPECT_FALSE(FossilLineUsesDescriptor(c.fd)) << "a refused line is no line";
        FossilDeinit();
    }
    ClearFossilPortLines();
    // Named in the environment a line need only have been passed on; the door's own is no
    // line there either.
    EXPECT_FALSE(Open("fd:" + std::to_string(own.fd)));
    EXPECT_EQ(FossilInitFailure(),
              "descriptor " + std::to_string(own.fd) +
                  " from FOSSIL_COM1 is the door's own, not a line handed over");
    EXPECT_TRUE(Open("fd:" + std::to_string(read_end.fd))) << "a FIFO's end will do there";
    FossilDeinit();
}

// The sysop's screen, drawn on the terminal that turns out to be the caller's line, goes
// back to memory before the line opens: the picture and the keys stay apart.
TEST_F(FossilDriverTest, ALineOnTheSysopsTerminalTakesTheScreenBackToMemory) {
    class SysopsTerminal final : public ConsoleBackend {
      public:
        explicit SysopsTerminal(int fd) { fstat(fd, &status); }
        void Present(const ScreenState&) override {}
        void PollKeys(KeyBuffer&) override {}
        bool UsesFile(dev_t device, ino_t inode) const override {
            return device == status.st_dev && inode == status.st_ino;
        }
        void Restore() override { ++restores; }
        struct stat status {};
        int restores = 0;
    };
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    OwnedFd far(sv[0]), near(sv[1]), other(dup(far.fd));
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        SysopsTerminal sysops(same ? near.fd : other.fd);
        SetConsoleBackend(&sysops);
        ASSERT_TRUE(Open("fd:" + std::to_string(near.fd)));
        EXPECT_EQ(&GetConsoleBackend() == &sysops, !same);
        EXPECT_EQ(sysops.restores, same ? 1 : 0);
        FossilDeinit();
        SetConsoleBackend(nullptr);
    }
}

}  // namespace
