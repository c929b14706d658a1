// quorbel-monitor PATH: the sysop's screen of a running door, from any terminal. Shows the
// door's screen and status line live and types the sysop's keys into the door (Alt-C
// chat, Alt-H hang-up; Ctrl-C is a plain key here). Ctrl-] leaves the door running.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/signals.h"
#include "platform/pc/standard_descriptors.h"
#include "platform/terminal/monitor_protocol.h"
#include "platform/terminal/terminal_backend.h"

namespace {

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]
// How long the door may take to greet a new monitor: it does so before its next wait.
constexpr int kGreetingTimeoutMs = 10000;
// Keys the door has not taken yet; a monitor typing into a stuck door drops the rest.
constexpr std::size_t kMaxUnsentBytes = 4096;
constexpr std::size_t kReadChunk = 65536;

// The door's screen as its messages describe it.
class Mirror final : public monitor::Sink {
  public:
    bool Message(monitor::Type type, const uint8_t* payload, std::size_t size) override {
        switch (type) {
            case monitor::Type::Hello:
                greeted = payload[0] == monitor::kVersion;
                return greeted;
            case monitor::Type::Row:
                return greeted && monitor::ApplyToScreen(type, payload, size, screen);
            case monitor::Type::Cursor:
                frame_done = greeted && monitor::ApplyToScreen(type, payload, size, screen);
                return frame_done;
            case monitor::Type::Bell:
                ++bells;
                return true;
            case monitor::Type::Refused:
                refused = true;
                return true;
            case monitor::Type::End:
                ended = true;
                exit_code = payload[0];
                return true;
            default:
                return false;
        }
    }

    // The door's screen is kept where the platform's own screen is, so that a continue
    // after a stop (carried out by the platform) draws it again.
    ScreenState& screen = TheScreen();
    bool greeted = false, frame_done = false, refused = false, ended = false;
    int exit_code = 0;
    int bells = 0;
};

enum class Ending {
    Attached,
    Detached,
    DoorEnded,
    DoorGone,
    Refused,
    TooMany,
    NoAnswer,
    Broken,
    Stopped,
    HungUp
};

class Session {
  public:
    Session(int fd, ConsoleBackend* terminal) : fd_(fd), terminal_(terminal) {}
    // Reads until the door has greeted this monitor (or refused it).
    Ending Greeting();
    Ending Run();
    // Draws what has come and rings what was rung.
    void Show();
    void set_terminal(ConsoleBackend* terminal) { terminal_ = terminal; }
    const Mirror& mirror() const { return mirror_; }

  private:
    // false when the door has gone or said something that ends the session.
    bool ReadDoor(Ending& ending);
    bool TakeKeys(Ending& ending);
    bool SendKeys(Ending& ending);

    int fd_;
    ConsoleBackend* terminal_;
    monitor::Parser parser_{monitor::From::Door};
    Mirror mirror_;
    std::string unsent_;
};

Ending Session::Greeting() {
    Ending ending = Ending::NoAnswer;
    while (!mirror_.greeted) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kGreetingTimeoutMs) <= 0) return Ending::NoAnswer;
        if (!ReadDoor(ending)) return ending == Ending::DoorGone ? Ending::Refused : ending;
    }
    return Ending::Attached;
}

bool Session::ReadDoor(Ending& ending) {
    static uint8_t bytes[kReadChunk];
    for (;;) {
        const ssize_t count = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (count <= 0) {
            ending = Ending::DoorGone;
            return false;
        }
        if (!parser_.Feed(bytes, static_cast<std::size_t>(count), mirror_)) {
            ending = Ending::Broken;
            return false;
        }
        if (mirror_.refused || mirror_.ended) {
            ending = mirror_.refused ? Ending::TooMany : Ending::DoorEnded;
            return false;
        }
    }
}

void Session::Show() {
    if (terminal_ == nullptr) return;
    if (mirror_.frame_done) terminal_->Present(mirror_.screen);
    mirror_.frame_done = false;
    if (mirror_.bells > 0) terminal_->Bell();
    mirror_.bells = 0;
}

// The keys typed since the last look; Ctrl-] ends the session.
bool Session::TakeKeys(Ending& ending) {
    KeyBuffer keys;
    for (bool any = true; any;) {
        terminal_->PollKeys(keys);
        any = !keys.Empty();
        while (!keys.Empty()) {
            const KeyStroke key = keys.Pop();
            if (key.ch == kDetachKey) {
                ending = Ending::Detached;
                return false;
            }
            if (unsent_.size() < kMaxUnsentBytes) monitor::AppendKey(unsent_, key);
        }
    }
    if (terminal_->InputFd() < 0) {
        ending = Ending::Stopped;  // the monitor's own terminal has gone
        return false;
    }
    return true;
}

bool Session::SendKeys(Ending& ending) {
    while (!unsent_.empty()) {
        const ssize_t sent = send(fd_, unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            unsent_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            ending = Ending::DoorGone;
            return false;
        }
    }
    return true;
}

Ending Session::Run() {
    Ending ending = Ending::Detached;
    Show();
    for (;;) {
        pollfd fds[3] = {
            {fd_, static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0},
            {terminal_->InputFd(), POLLIN, 0},
            {SignalWakeFd(), POLLIN, 0},
        };
        if (poll(fds, 3, -1) < 0 && errno != EINTR) return Ending::Broken;
        const bool door_open = ReadDoor(ending);
        Show();
        if (!door_open) return ending;
        if (!TakeKeys(ending) || !SendKeys(ending)) return ending;
        if (fds[2].revents & POLLIN) {
            // A stop gives the terminal back until the continue, which draws it all again;
            // a new size draws everything again at that size.
            DrainSignalWake();
            terminal_->Present(mirror_.screen);
        }
        if (ConsoleBreakPending()) return Ending::Stopped;  // SIGTERM or SIGINT
        if (HangupSignalled()) return Ending::HungUp;
    }
}

int Connect(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The door at the other end must be this user's or root's: anyone else listening at the
// path could show a fake screen and read every key typed. False after saying so.
bool DoorTrusted(int fd, const char* path) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        std::fprintf(stderr, "quorbel-monitor: cannot tell who listens at %s: %s\n", path,
                     std::strerror(errno));
        return false;
    }
    if (monitor::PeerTrusted(peer.uid, geteuid())) return true;
    std::fprintf(stderr,
                 "quorbel-monitor: %s is held by user %u, not by this user or root; "
                 "not attaching\n",
                 path, static_cast<unsigned>(peer.uid));
    return false;
}

// What the sysop reads when the monitor has ended, and the monitor's exit code.
int Report(Ending ending, const Mirror& mirror, const char* path) {
    switch (ending) {
        case Ending::Attached:
        case Ending::Detached:
            std::printf("quorbel-monitor: detached; the door goes on.\n");
            return 0;
        case Ending::DoorEnded:
            std::printf("quorbel-monitor: the door has ended (exit code %d).\n", mirror.exit_code);
            return 0;
        case Ending::DoorGone:
            std::printf("quorbel-monitor: the door has gone (it closed the connection).\n");
            return 0;
        case Ending::Refused:
            std::fprintf(stderr, "quorbel-monitor: the door at %s does not serve this user.\n",
                         path);
            return 1;
        case Ending::TooMany:
            std::fprintf(stderr, "quorbel-monitor: the door at %s has all the monitors it takes.\n",
                         path);
            return 1;
        case Ending::NoAnswer:
            std::fprintf(stderr, "quorbel-monitor: the door at %s does not answer.\n", path);
            return 1;
        case Ending::Broken:
            std::fprintf(stderr, "quorbel-monitor: %s does not speak the monitor protocol.\n",
                         path);
            return 1;
        case Ending::Stopped:
            std::printf("quorbel-monitor: stopped; the door goes on.\n");
            return 1;
        case Ending::HungUp:
            std::printf("quorbel-monitor: the terminal hung up; the door goes on.\n");
            return 1;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardDescriptors();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quorbel-monitor %s\n", QUORBEL_VERSION);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: quorbel-monitor PATH\n"
                     "       quorbel-monitor --version\n"
                     "  PATH: the door's DOOR_MONITOR socket (the node number in place of %%N).\n"
                     "  Shows the door's screen; keys are the sysop's. Ctrl-] leaves.\n");
        return 2;
    }
    const char* path = argv[1];
    const int fd = Connect(path);
    if (fd < 0) {
        std::fprintf(stderr, "quorbel-monitor: cannot attach to %s: %s\n", path,
                     std::strerror(errno));
        return 1;
    }
    if (!DoorTrusted(fd, path)) {
        close(fd);
        return 1;
    }
    InstallSignalHandlers();
    Session session(fd, nullptr);
    Ending ending = session.Greeting();
    if (session.mirror().greeted) {
        ConsoleBackend* terminal = OpenTerminalBackend(nullptr, false);
        if (terminal == nullptr) {
            std::fprintf(stderr, "quorbel-monitor: standard input and output must be a terminal\n");
            close(fd);
            return 1;
        }
        SetConsoleBackend(terminal);  // where the platform carries out a stop and continue
        session.set_terminal(terminal);
        if (ending == Ending::Attached) {
            ending = session.Run();
        } else {
            session.Show();  // the door ended as this monitor came: its last picture
        }
        terminal->Restore();
        SetConsoleBackend(nullptr);
    }
    close(fd);
    return Report(ending, session.mirror(), path);
}
