// The sysop's terminal as the local screen and keyboard: the picture drawn through
// terminfo (ncursesw's low-level library), keys decoded from the raw input bytes.
//
// The curses layer (newterm) is not used: it switches to the alternate screen, clears the
// terminal, installs its own signal handlers, and can paint only 63 of the 64 colour
// pairs on 8-colour terminals (xterm, screen, the Linux console).
#include "platform/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/signals.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_painter.h"

namespace {

// Keys decoded ahead of the 15-key buffer: a paste or a burst of typing waits here (and
// in the terminal's own input queue) instead of being lost.
constexpr int kPendingKeys = 64;
// Input bytes taken from the terminal per poll, so that a flood cannot stall the door.
constexpr int kReadChunk = 256;
constexpr int kReadChunksPerPoll = 4;
// Output never waits for the sysop's terminal while the door runs: what the terminal does
// not take at once (the rest of one frame at most) waits behind, no frame is painted
// meanwhile, and once it has gone the next frame draws everything. Only the last output,
// at the end or before a stop, may wait this long for the terminal to take it.
constexpr int kLastOutputWaitMs = 100;
// xterm's metaSendsEscape (private mode 1036): saved, then set while the door runs, so
// that Alt sends an ESC prefix (Alt-C, Alt-H) and not a meta character in UTF-8; given
// back at the end.
constexpr std::string_view kMetaSendsEscapeOn = "\x1B[?1036s\x1B[?1036h";
constexpr std::string_view kMetaSendsEscapeBack = "\x1B[?1036r";
// Ctrl-C as a plain key: character 03h on the C key.
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kScanC = 0x2E;
// The terminal's size is read again after SIGWINCH, and at least this often: a terminal
// that is not the door's controlling terminal sends it no SIGWINCH.
constexpr uint64_t kSizeCheckMs = 1000;

class PendingKeys final : public KeySink {
  public:
    void Key(KeyStroke key) override {
        if (count_ == kPendingKeys) {
            overflowed_ = true;
            return;
        }
        keys_[(head_ + count_++) % kPendingKeys] = key;
    }
    void Break() override {
        if (!ctrl_c_breaks) {
            Key(KeyStroke{kCtrlC, kScanC});
            return;
        }
        count_ = 0;
        ConsoleRequestBreak();
    }
    // Moves keys into the key buffer while it has room.
    void MoveTo(KeyBuffer& buffer) {
        while (count_ > 0 && buffer.Push(keys_[head_])) {
            head_ = (head_ + 1) % kPendingKeys;
            --count_;
        }
    }
    bool TakeOverflow() { return std::exchange(overflowed_, false); }
    bool ctrl_c_breaks = true;

  private:
    KeyStroke keys_[kPendingKeys] = {};
    int head_ = 0;
    int count_ = 0;
    bool overflowed_ = false;
};

class TerminalBackend final : public ConsoleBackend {
  public:
    bool Open(const char* device);
    bool Active() const { return active_; }
    void CtrlCBreaks(bool breaks) { pending_.ctrl_c_breaks = breaks; }

    void Present(const ScreenState& screen) override;
    void PollKeys(KeyBuffer& keys) override;
    int InputFd() const override { return active_ ? epoll_fd_ : -1; }
    bool HasKeyboard() const override { return active_; }
    bool UsesFile(dev_t device, ino_t inode) const override;
    void Bell() override { Write("\a"); }
    // A terminal has no speaker: a tone starts with a bell, the pauses stay the caller's.
    void Tone(unsigned /*hz*/) override { Bell(); }
    void ToneOff() override {}
    void Restore() override;
    void Suspend() override;
    void Resume() override;

  private:
    bool OpenFds(const char* device);
    bool LoadCaps();
    bool EnterRawMode();
    bool CreateWakeFds();
    void UpdateSize();
    void CheckSize();
    void ReadInput();
    void FeedBytes(const uint8_t* bytes, ssize_t count);
    uint32_t MsSinceLastByte() const;
    void ArmTimer(uint32_t ms);
    void Lost();
    void Release();
    void KeepRestore();
    bool WriteNow(std::string_view& bytes);
    void Write(std::string_view bytes);
    bool DrainBacklog();
    void WriteLast(std::string_view bytes);
    void GiveBack();

    int in_fd_ = -1, out_fd_ = -1;
    bool own_fd_ = false;       // in_fd_ (a device, the same as out_fd_) was opened here
    bool own_out_ = false;      // out_fd_ was opened here, apart from in_fd_
    int saved_out_flags_ = -1;  // standard output's flags, when it had to be made non-blocking
    std::string backlog_;       // output the terminal has not taken yet
    std::string reset_bytes_;   // colours and cursor back to normal, for a signal's end
    bool suspended_ = false;
    termios saved_{};
    bool active_ = false;
    int epoll_fd_ = -1, timer_fd_ = -1;
    TerminalPainter painter_;
    bool xterm_ = false;  // metaSendsEscape set at Open, given back at Restore
    int rows_ = kScreenRows, columns_ = kScreenColumns;
    uint64_t size_read_ms_ = 0;
    bool timer_armed_ = false;
    KeyDecoder decoder_;
    PendingKeys pending_;
    uint64_t last_byte_ms_ = 0;
    bool look_due_ = true;         // a wait or a release came since the last look
    uint64_t last_look_tick_ = 0;  // CoarseTickMs of the last look at the terminal
};

bool TerminalBackend::Open(const char* device) {
    if (!OpenFds(device)) return false;
    if (tcgetattr(in_fd_, &saved_) != 0 || !LoadCaps() || !CreateWakeFds() || !EnterRawMode()) {
        Release();
        return false;
    }
    active_ = true;
    KeepRestore();
    if (xterm_) Write(kMetaSendsEscapeOn);
    painter_.Invalidate();
    UpdateSize();
    SetWakeFd(WakeSource::Keyboard, epoll_fd_);
    return true;
}

// nullptr: standard input and output; otherwise a terminal device, not made the
// controlling terminal. Output never blocks the door: standard output's terminal is opened
// again by name, non-blocking, as its open file is shared with the shell (which must not
// find it non-blocking); only where it has no name is standard output itself made
// non-blocking while the door runs.
bool TerminalBackend::OpenFds(const char* device) {
    if (device == nullptr) {
        in_fd_ = STDIN_FILENO;
        own_fd_ = false;
        if (!isatty(in_fd_) || !isatty(STDOUT_FILENO)) return false;
        char name[256];
        out_fd_ = ttyname_r(STDOUT_FILENO, name, sizeof name) == 0
                      ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)
                      : -1;
        own_out_ = out_fd_ >= 0;
        if (own_out_) return true;
        out_fd_ = STDOUT_FILENO;
        saved_out_flags_ = fcntl(out_fd_, F_GETFL);
        if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_ | O_NONBLOCK);
        return true;
    }
    const int fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    in_fd_ = out_fd_ = fd;
    own_fd_ = true;
    return true;
}

bool TerminalBackend::LoadCaps() {
    TerminalCaps caps;
    switch (LoadTerminalCaps(nullptr, out_fd_, caps)) {
        case CapsResult::Loaded:
            break;
        case CapsResult::Unknown:
            caps = TerminalCaps::Ansi();
            break;
        case CapsResult::Unusable:
            return false;
    }
    xterm_ = caps.xterm;
    reset_bytes_ = TerminalPainter(caps).Finish(0, 0);  // attributes, colours, cursor
    if (xterm_) reset_bytes_ += kMetaSendsEscapeBack;
    reset_bytes_ += "\r\n";
    painter_ = TerminalPainter(caps);
    return true;
}

// What a signal that ends the program puts back first: the modes, the colours and the
// cursor, and standard output's flags.
void TerminalBackend::KeepRestore() {
    RestoreOnSignal modes;
    modes.fd = in_fd_;
    modes.has_modes = true;
    modes.modes = saved_;
    modes.bytes_fd = out_fd_;
    modes.reset_bytes = reset_bytes_;
    KeepRestoreOnSignal(modes);
    if (saved_out_flags_ < 0) return;
    RestoreOnSignal flags;
    flags.fd = out_fd_;
    flags.flags = saved_out_flags_;
    KeepRestoreOnSignal(flags);
}

// Bytes as typed: no echo, no line editing, no signals from Ctrl-C (it reaches the key
// decoder as the break key), no flow control, no CR/LF translation. Output is untouched.
bool TerminalBackend::EnterRawMode() {
    termios raw = saved_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(in_fd_, TCSANOW, &raw) == 0;
}

// The platform's waits watch one descriptor for the keyboard: an epoll set of the
// terminal and a timer that ends the pause after a lone ESC.
bool TerminalBackend::CreateWakeFds() {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (epoll_fd_ < 0 || timer_fd_ < 0) return false;
    epoll_event timer_event{};
    timer_event.events = EPOLLIN;
    timer_event.data.fd = timer_fd_;
    epoll_event input_event{};
    input_event.events = EPOLLIN;
    input_event.data.fd = in_fd_;
    return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &timer_event) == 0 &&
           epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, in_fd_, &input_event) == 0;
}

void TerminalBackend::UpdateSize() {
    size_read_ms_ = GetClock().MonotonicMs();
    winsize size{};
    int rows = kScreenRows, columns = kScreenColumns;
    if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    if (rows != rows_ || columns != columns_) painter_.Invalidate();
    rows_ = rows;
    columns_ = columns;
}

void TerminalBackend::CheckSize() {
    const uint64_t now = GetClock().MonotonicMs();
    if (TakeWindowChanged() || now < size_read_ms_ || now - size_read_ms_ >= kSizeCheckMs) {
        UpdateSize();
    }
}

void TerminalBackend::Present(const ScreenState& screen) {
    look_due_ = true;  // a wait follows, or a release: the next poll looks at the terminal
    if (!active_ || suspended_ || !DrainBacklog()) return;  // behind: this frame is dropped
    CheckSize();
    Write(painter_.Paint(screen, rows_, columns_));
}

// Right after a wait in which the terminal stayed quiet there is nothing to read: no byte
// came, and the timer that ends a lone ESC did not run out (it is only set while the
// decoder waits). A door that polls without pause looks at the terminal once a clock tick:
// a key comes no later for it, and a thousand passes between two releases cost no
// thousand system calls.
void TerminalBackend::PollKeys(KeyBuffer& keys) {
    const bool nothing_came = TakeQuietAfterWait(WakeSource::Keyboard) && !decoder_.Waiting();
    const uint64_t tick = CoarseTickMs();
    const bool due = look_due_ || tick != last_look_tick_ || decoder_.Waiting();
    look_due_ = false;
    if (active_ && due && !nothing_came) {
        last_look_tick_ = tick;
        ArmTimer(0);
        ReadInput();
        if (decoder_.Waiting()) {
            const uint32_t quiet = MsSinceLastByte();
            decoder_.Tick(quiet, pending_);
            if (decoder_.Waiting()) ArmTimer(KeyDecoder::kSequenceTimeoutMs - quiet);
        }
    }
    pending_.MoveTo(keys);
    if (pending_.TakeOverflow()) Bell();  // the PC beeps at a key that finds no room
}

void TerminalBackend::ReadInput() {
    for (int chunk = 0; chunk < kReadChunksPerPoll && active_; ++chunk) {
        pollfd p{in_fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        if ((p.revents & POLLIN) == 0) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) Lost();
            return;
        }
        uint8_t bytes[kReadChunk];
        const ssize_t count = read(in_fd_, bytes, sizeof bytes);
        if (count > 0) {
            FeedBytes(bytes, count);
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            Lost();  // end of file or EIO: the terminal has gone away
        }
    }
}

// The bytes of one read arrived together; the first comes after the pause since the last.
void TerminalBackend::FeedBytes(const uint8_t* bytes, ssize_t count) {
    uint32_t since_last = MsSinceLastByte();
    for (ssize_t i = 0; i < count; ++i) {
        decoder_.Feed(bytes[i], since_last, pending_);
        since_last = 0;
    }
    last_byte_ms_ = GetClock().MonotonicMs();
}

uint32_t TerminalBackend::MsSinceLastByte() const {
    const uint64_t quiet = GetClock().MonotonicMs() - last_byte_ms_;
    return static_cast<uint32_t>(std::min<uint64_t>(quiet, UINT32_MAX));
}

// 0 disarms the timer and clears a tick it has already given.
void TerminalBackend::ArmTimer(uint32_t ms) {
    if (ms == 0 && !timer_armed_) return;
    timer_armed_ = ms != 0;
    uint64_t expirations = 0;
    while (read(timer_fd_, &expirations, sizeof expirations) > 0) {
    }
    itimerspec due{};
    due.it_value.tv_sec = ms / 1000;
    due.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    timerfd_settime(timer_fd_, 0, &due, nullptr);
}

// The terminal has hung up or failed: the door goes on for its caller in memory only.
void TerminalBackend::Lost() {
    if (!active_) return;
    active_ = false;
    Release();
}

// Closes what Open opened; the keyboard no longer wakes the platform's waits.
void TerminalBackend::Release() {
    SetWakeFd(WakeSource::Keyboard, -1);
    timer_armed_ = false;
    for (int* fd : {&epoll_fd_, &timer_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    ForgetRestoreOnSignal(in_fd_);
    ForgetRestoreOnSignal(out_fd_);
    if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_);
    if (own_out_) close(out_fd_);
    if (own_fd_ && in_fd_ >= 0) close(in_fd_);
    in_fd_ = out_fd_ = -1;
    own_fd_ = own_out_ = false;
    saved_out_flags_ = -1;
    backlog_.clear();
}

// Writes what the terminal takes now; true when all of it went.
bool TerminalBackend::WriteNow(std::string_view& bytes) {
    while (active_ && !bytes.empty()) {
        const ssize_t written = write(out_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            Lost();
        }
    }
    return bytes.empty();
}

// Output while the door runs: what the terminal does not take now waits in the backlog;
// while something waits there, further output (a bell) is dropped.
void TerminalBackend::Write(std::string_view bytes) {
    if (!backlog_.empty() || WriteNow(bytes) || !active_) return;
    backlog_.assign(bytes);
}

// True when nothing (any more) waits for the terminal. The frame after a backlog draws
// everything: the frames in between were dropped.
bool TerminalBackend::DrainBacklog() {
    if (backlog_.empty()) return true;
    std::string_view rest = backlog_;
    const bool done = WriteNow(rest);
    backlog_.erase(0, backlog_.size() - rest.size());
    if (!done) return false;
    painter_.Invalidate();
    return true;
}

// The last output before the terminal is given back: the terminal may take a moment to
// take it, unless the program ends on a break. What it does not take is dropped.
void TerminalBackend::WriteLast(std::string_view bytes) {
    backlog_.append(bytes);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (active_ && !DrainBacklog() && !ConsoleBreakSeen()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long waited =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= kLastOutputWaitMs) break;
        pollfd p{out_fd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(kLastOutputWaitMs - waited));
    }
    backlog_.clear();
}

// The picture stays; attributes, colours, cursor and modes are as they were found.
void TerminalBackend::GiveBack() {
    UpdateSize();
    std::string last = painter_.Finish(rows_, columns_);
    if (xterm_) last += kMetaSendsEscapeBack;
    WriteLast(last);
    if (active_) tcsetattr(in_fd_, TCSANOW, &saved_);
}

void TerminalBackend::Restore() {
    if (!active_) return;
    if (!suspended_) GiveBack();
    active_ = false;
    suspended_ = false;
    Release();
}

bool TerminalBackend::UsesFile(dev_t device, ino_t inode) const {
    if (!active_) return false;
    for (const int fd : {in_fd_, out_fd_}) {
        struct stat status {};
        if (fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == device &&
            status.st_ino == inode) {
            return true;
        }
    }
    return false;
}

void TerminalBackend::Suspend() {
    if (!active_ || suspended_) return;
    GiveBack();
    suspended_ = active_;
}

// Takes the terminal again after a stop (the shell has had it meanwhile): raw mode, and
// everything drawn anew at the next Present.
void TerminalBackend::Resume() {
    if (!active_) return;
    suspended_ = false;
    EnterRawMode();
    if (xterm_) Write(kMetaSendsEscapeOn);
    painter_.Invalidate();
}

TerminalBackend& TheTerminal() {
    static TerminalBackend terminal;
    return terminal;
}

}  // namespace

ConsoleBackend* OpenTerminalBackend(const char* device, bool ctrl_c_breaks) {
    TerminalBackend& terminal = TheTerminal();
    terminal.CtrlCBreaks(ctrl_c_breaks);
    if (terminal.Active()) return &terminal;
    return terminal.Open(device) ? &terminal : nullptr;
}
