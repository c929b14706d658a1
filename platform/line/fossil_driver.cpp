// The Linux FOSSIL driver: interrupt 14h calls on ports whose lines the BBS names in the
// environment (FOSSIL_COM1 for port 0, FOSSIL_COM2 for port 1 ...), read at function 04h.
#include "platform/line/fossil_driver.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/line_port.h"
#include "platform/line/serial_device.h"
#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"

namespace {

// Answer of function 04h besides the signature: revision 5, highest function 1Bh.
constexpr uint16_t kRevisionAndTop = 0x051B;
// Longest stall time FOSSIL_STALL_SECONDS may set.
constexpr uint32_t kMaxStallSeconds = 24 * 3600;

LineTimes configured_times;

LineTimes TimesFromEnvironment() {
    LineTimes times = configured_times;
    const char* text = std::getenv("FOSSIL_STALL_SECONDS");
    if (!text) return times;
    std::string_view value(text);
    uint32_t seconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc() && end == value.data() + value.size() && seconds > 0 &&
        seconds <= kMaxStallSeconds) {
        times.stall_ms = seconds * 1000;
    }
    return times;
}

// Longest part of a bad FOSSIL_COMn value quoted in a report.
constexpr std::size_t kMaxQuoted = 60;

std::string EnvironmentName(int port) {
    return "FOSSIL_COM" + std::to_string(port + 1);
}

// A port's line as configured: the environment first, then what SetFossilPortLine named.
struct ConfiguredLine {
    bool configured = false;
    std::optional<LineTarget> target;  // empty: configured but not understood
    std::string origin;                // FOSSIL_COMn or the drop file's name
    std::string text;                  // the environment's value
};

struct NamedLine {
    std::optional<LineTarget> target;
    std::string origin;
};
std::array<NamedLine, kFossilPortCount> named_lines;

ConfiguredLine LineOfPort(int port) {
    ConfiguredLine line;
    line.origin = EnvironmentName(port);
    if (const char* value = std::getenv(line.origin.c_str())) {
        line.configured = true;
        line.text = value;
        line.target = ParseLineTarget(value);
    } else if (named_lines[port].target) {
        line.configured = true;
        line.target = named_lines[port].target;
        line.origin = named_lines[port].origin;
    }
    return line;
}

// Where a line's bytes go, as device and inode: two descriptors of one open file, or of
// one device node, are the same line.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};
std::optional<FileId> IdOfDescriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}
std::optional<FileId> IdOfPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}
std::vector<FileId> IdsOfTarget(const LineTarget& target) {
    std::vector<FileId> ids;
    auto add = [&ids](std::optional<FileId> id) {
        if (id) ids.push_back(*id);
    };
    switch (target.kind) {
        case LineTarget::Kind::Stdio:
            add(IdOfDescriptor(STDIN_FILENO));
            add(IdOfDescriptor(STDOUT_FILENO));
            break;
        case LineTarget::Kind::Descriptor:
            add(IdOfDescriptor(target.fd));
            break;
        case LineTarget::Kind::Device:
            add(IdOfPath(target.path));
            break;
        case LineTarget::Kind::Tcp:
            break;
    }
    return ids;
}
// The files of every line a port has opened (kept after it closed: a descriptor the door
// hung up on may since point elsewhere).
std::vector<FileId> used_files;

// A caller's line is a terminal, a socket or a FIFO; the door never writes into anything
// else (a regular file named by a slip would be appended to).
bool IsLineMode(mode_t mode) {
    return S_ISCHR(mode) || S_ISSOCK(mode) || S_ISFIFO(mode);
}
std::string DescriptorProblem(int fd, const std::string& label) {
    struct stat st {};
    if (fcntl(fd, F_GETFD) < 0 || fstat(fd, &st) != 0) return label + " is not open";
    if (!IsLineMode(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(fd))) {
        return label + " is not a terminal, socket or FIFO";
    }
    return {};
}

// A caller's line named by number was inherited: every descriptor the door opens itself is
// close-on-exec, so one that is was not handed over (a number where the BBS or the
// sysop's wrapper passed nothing, which the door's own signal pipe or log may have taken).
std::string OwnDescriptorProblem(int fd, const std::string& label) {
    const int fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags >= 0 && (fd_flags & FD_CLOEXEC) != 0) {
        return label + " is the door's own, not a line handed over";
    }
    return {};
}

// A descriptor the BBS hands over is a connection to the caller: inherited, open both ways
// (not one end of a pipe to the BBS's log), not a listening or unconnected socket. Empty
// when it is one.
std::string HandedOverProblem(int fd, const std::string& label) {
    if (std::string problem = OwnDescriptorProblem(fd, label); !problem.empty()) return problem;
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) {
        return label + " is not open for reading and writing";
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0) {
        return label + " is a listening socket, not a connection";
    }
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
        return label + " is a socket that is not connected";
    }
    return {};
}

// A line handed over on the very terminal the sysop's screen was opened on (a drop file
// naming standard input, a device path that is the sysop's terminal) belongs to the
// caller: the sysop's screen goes back to memory, so that it is never drawn on the
// caller's terminal nor the caller's keys read as the sysop's.
void LeaveTheCallersTerminal(const LineTarget& target) {
    ConsoleBackend& console = GetConsoleBackend();
    for (const FileId& id : IdsOfTarget(target)) {
        if (!console.UsesFile(id.dev, id.ino)) continue;
        console.Restore();
        SetConsoleBackend(nullptr);
        return;
    }
}

// What keeps a configured line from being opened, before anything is opened; empty when
// nothing does.
std::string LineProblem(int port, const ConfiguredLine& line) {
    const std::string com = "COM" + std::to_string(port + 1);
    if (!line.configured) {
        return "no caller's line for " + com + ": set " + line.origin + " (see README)";
    }
    if (!line.target) {
        return line.origin + "=\"" + line.text.substr(0, kMaxQuoted) +
               "\" names no line the door knows (see README)";
    }
    const LineTarget& target = *line.target;
    switch (target.kind) {
        case LineTarget::Kind::Stdio: {
            std::string problem =
                DescriptorProblem(STDIN_FILENO, "standard input (" + line.origin + ")");
            if (problem.empty()) {
                problem = DescriptorProblem(STDOUT_FILENO, "standard output (" + line.origin + ")");
            }
            return problem;
        }
        case LineTarget::Kind::Descriptor: {
            if (target.fd < 0) return line.origin + " names no descriptor";
            const std::string label =
                "descriptor " + std::to_string(target.fd) + " from " + line.origin;
            std::string problem = DescriptorProblem(target.fd, label);
            // A line named by a drop file is held to what a BBS hands over; one the
            // environment names need only have been passed on.
            if (problem.empty()) {
                problem = line.origin != EnvironmentName(port)
                              ? HandedOverProblem(target.fd, label)
                              : OwnDescriptorProblem(target.fd, label);
            }
            return problem;
        }
        case LineTarget::Kind::Device: {
            struct stat st {};
            if (stat(target.path.c_str(), &st) != 0) {
                return "cannot open " + target.path + " (" + line.origin +
                       "): " + std::strerror(errno);
            }
            if (!IsLineMode(st.st_mode)) {
                return target.path + " (" + line.origin + ") is not a terminal, socket or FIFO";
            }
            return {};
        }
        case LineTarget::Kind::Tcp:
            return {};
    }
    return {};
}

// Why opening a line that passed LineProblem failed (errno as the open left it).
std::string OpenProblem(const ConfiguredLine& line, int error) {
    const LineTarget& target = *line.target;
    switch (target.kind) {
        case LineTarget::Kind::Device:
            if (error == ENOTTY) {
                return target.path + " (" + line.origin + ") is not a terminal, socket or FIFO";
            }
            return "cannot open " + target.path + " (" + line.origin + "): " + std::strerror(error);
        case LineTarget::Kind::Tcp:
            return "no connection to " + target.host + ":" + std::to_string(target.port) + " (" +
                   line.origin + ")";
        default:
            return "the line " + line.origin + " names cannot be used";
    }
}

std::array<std::string, kFossilPortCount> init_problems;
// The line function 04h last refused on each port, while it is still the one configured.
std::array<std::optional<LineTarget>, kFossilPortCount> refused_lines;

bool SameTarget(const LineTarget& a, const LineTarget& b) {
    return a.kind == b.kind && a.fd == b.fd && a.path == b.path && a.host == b.host &&
           a.port == b.port;
}

class LinuxFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override {
        TakeBackRoom();
        // Function 01h comes once for every byte the door sends: straight to an open line,
        // which then lends room for the bytes that follow.
        const int port = static_cast<int16_t>(regs.dx);
        if (regs.ah() == fossil_fn::kTransmitWait && port >= 0 && port < kFossilPortCount) {
            LinePort* line = ports_[port].get();
            if (line && line->IsOpen()) {
                regs.ax = line->Transmit(regs.al());
                LendRoom(regs.dx, *line);
                return;
            }
        }
        OtherCall(regs);
    }

    void FlushPending() {
        TakeBackRoom();
        for (auto& port : ports_) {
            if (port && port->IsOpen()) port->FlushPending();
        }
    }

    FossilLineStats Stats(int port) const {
        FossilLineStats stats;
        if (port < 0 || port >= kFossilPortCount || !ports_[port]) return stats;
        const LineIoCounts& counts = ports_[port]->Counts();
        stats.writes = counts.writes;
        stats.bytes_written = counts.bytes_written;
        stats.reads = counts.reads;
        stats.bytes_read = counts.bytes_read;
        stats.polls = counts.polls;
        return stats;
    }

  private:
    void LendRoom(uint16_t port, LinePort& line) {
        if (line.LendRoom(lent_.next, lent_.free, lent_.plain_below, lent_.status)) {
            lent_.port = port;
            lent_line_ = &line;
        }
    }

    // The bytes stored in lent room join the line's queue; the room is closed.
    void TakeBackRoom() {
        if (lent_line_ == nullptr) return;
        lent_line_->TakeBackRoom(lent_.next);
        lent_line_ = nullptr;
        lent_ = LentRoom{};
    }

    // Every call but a transmit on an open line (which Interrupt14 serves itself); kept
    // out of line so that the transmit path stays short.
    [[gnu::noinline]] void OtherCall(FossilRegisters& regs) {
        const int port = static_cast<int16_t>(regs.dx);
        const FossilRegisters in = regs;
        regs.ax = 0;  // a port that is not there gives no answer
        if (port < 0 || port >= kFossilPortCount) return;
        if (in.ah() == fossil_fn::kInit) {
            Init(port, regs);
        } else if (ports_[port] && ports_[port]->IsOpen()) {
            Call(*ports_[port], in, regs);
        }
    }

    // Function 04h: opens the configured line; a second call on an open port only answers.
    void Init(int port, FossilRegisters& regs) {
        if (!ports_[port]) ports_[port] = std::make_unique<LinePort>();
        LinePort& line = *ports_[port];
        if (!line.IsOpen()) {
            ConfiguredLine configured = LineOfPort(port);
            init_problems[port] = LineProblem(port, configured);
            refused_lines[port] = configured.target;
            if (!init_problems[port].empty()) return;
            LeaveTheCallersTerminal(*configured.target);
            errno = 0;
            if (!line.Open(*configured.target, TimesFromEnvironment())) {
                init_problems[port] = OpenProblem(configured, errno);
                return;
            }
            refused_lines[port].reset();
            for (const FileId& id : IdsOfTarget(*configured.target)) used_files.push_back(id);
            SetLineFlushBeforeWait(FossilDriverFlushPending);
        }
        regs.ax = fossil_fn::kSignature;
        regs.bx = kRevisionAndTop;
    }

    static void Call(LinePort& line, const FossilRegisters& in, FossilRegisters& regs) {
        switch (in.ah()) {
            case fossil_fn::kSetRate:
                line.SetSpeed(SpeedFromRateCode(in.al()));
                regs.ax = line.Status();
                break;
            case fossil_fn::kReceive:
                regs.ax = line.Receive();
                break;
            case fossil_fn::kStatus:
                regs.ax = line.Status();
                break;
            case fossil_fn::kDeinit:
                line.Close();
                break;
            case fossil_fn::kDtr:
                line.SetDtr(in.al() != 0);
                break;
            case fossil_fn::kFlushOutput:
                line.Flush();
                break;
            case fossil_fn::kPurgeOutput:
                line.Purge();
                break;
            case fossil_fn::kExtendedLineControl:
                if (auto speed = SpeedFromExtendedCode(in.cl())) line.SetSpeed(*speed);
                break;
            default:
                break;
        }
    }

    std::array<std::unique_ptr<LinePort>, kFossilPortCount> ports_;
    LinePort* lent_line_ = nullptr;  // the port whose room is lent, if any
};

// Constant-initialised: ready before any code runs, so reaching it needs no guard, and
// destroyed only after every object set up while the program ran.
constinit LinuxFossil linux_driver;

// The driver in use; asked once for every byte the door sends.
constinit FossilDriver* current = &linux_driver;

LinuxFossil& TheLinuxFossil() {
    return linux_driver;
}

}  // namespace

FossilDriver& GetFossilDriver() {
    return *current;
}
void SetFossilDriver(FossilDriver* driver) {
    current = driver ? driver : &linux_driver;
}

void FossilDriverFlushPending() {
    TheLinuxFossil().FlushPending();
}

void SetFossilStallTimes(uint32_t stall_ms, uint32_t flush_ms) {
    configured_times.stall_ms = stall_ms;
    configured_times.flush_ms = flush_ms;
}

FossilLineStats GetFossilLineStats(int port) {
    return TheLinuxFossil().Stats(port);
}

void SetFossilPortLine(int port, const LineTarget& target, std::string_view origin) {
    if (port < 0 || port >= kFossilPortCount) return;
    named_lines[port] = {target, std::string(origin)};
}

void ClearFossilPortLines() {
    for (NamedLine& line : named_lines) line = NamedLine{};
    for (std::string& problem : init_problems) problem.clear();
    for (std::optional<LineTarget>& refused : refused_lines) refused.reset();
    used_files.clear();
}

std::string FossilPortLineName(int port) {
    if (port < 0 || port >= kFossilPortCount) return "none";
    ConfiguredLine line = LineOfPort(port);
    if (!line.configured) return "none";
    if (!line.target) return "not understood (" + line.origin + ")";
    return DescribeLineTarget(*line.target) + " (" + line.origin + ")";
}

bool FossilPortNamedInEnvironment(int port) {
    if (port < 0 || port >= kFossilPortCount) return false;
    return std::getenv(EnvironmentName(port).c_str()) != nullptr;
}

std::string FossilInitProblem(int port) {
    if (port < 0 || port >= kFossilPortCount) {
        return "COM" + std::to_string(port + 1) + " is not a port the door can use (COM1 to COM" +
               std::to_string(kFossilPortCount) + ")";
    }
    if (!init_problems[port].empty()) return init_problems[port];
    return LineProblem(port, LineOfPort(port));
}

bool FossilLineUsesDescriptor(int fd) {
    std::optional<FileId> id = IdOfDescriptor(fd);
    if (!id) return false;
    for (const FileId& used : used_files) {
        if (used == *id) return true;
    }
    for (int port = 0; port < kFossilPortCount; ++port) {
        ConfiguredLine line = LineOfPort(port);
        if (!line.target) continue;
        // A line that was refused is no caller's line: standard error named as a handle
        // that was refused still tells the sysop why.
        if (refused_lines[port] && SameTarget(*refused_lines[port], *line.target)) continue;
        for (const FileId& each : IdsOfTarget(*line.target)) {
            if (each == *id) return true;
        }
    }
    return false;
}
