// The monitor socket: listening, admitting monitors, frames out, keys in. The server sits
// in front of the console backend in use, so that every picture the sysop's screen gets
// and every key wait reaches it.
#include "platform/terminal/monitor_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "platform/pc/signals.h"
#include "platform/terminal/monitor_protocol.h"

namespace {

// Keys read from the monitors ahead of the 15-key buffer.
constexpr int kPendingKeys = 64;
// Bytes read from one monitor per poll: 16 keys. Reading stops while the pending keys
// could not take them, so a flood waits in the socket instead of being lost.
constexpr std::size_t kReadChunk = 16 * (monitor::kHeaderBytes + 2);
// A bell is dropped for a monitor that has this much of a frame still to take.
constexpr std::size_t kBellBacklog = 64;
// Looking for a new monitor costs a system call; before every wait that would be some 50
// a second at the spinner, so it is done at most this often (and at the first wait). A
// sysop attaching does not notice a quarter of a second.
constexpr uint64_t kAcceptEveryMs = 250;
// Each frame wakes every monitor, and that wake costs the door more than the frame itself
// (some 100 us on a small machine, 25 times a second at the spinner). So the monitors get
// a change at once when the last frame is this old, and otherwise with the first picture
// after that: at most five frames a second, a lone key's echo without delay.
constexpr uint64_t kFrameEveryMs = 200;
constexpr mode_t kOwnerOnlyUmask = 0177;
constexpr mode_t kOwnerOnly = 0600;

// Runs step (which gives a descriptor, or -1 after setting why) with dir_fd as the working
// directory, so that the names it binds and connects to are looked up there alone; the
// working directory is the one before again afterwards.
template <typename Step>
int InDirectory(int dir_fd, std::string& why, Step step) {
    const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || fchdir(dir_fd) != 0) {
        why = std::strerror(errno);
        if (here >= 0) close(here);
        return -1;
    }
    const int fd = step();
    if (fchdir(here) != 0) {
        // The door's own directory has gone from under it: nothing relative works now.
        why = std::string("cannot go back to the working directory: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        close(here);
        return -1;
    }
    close(here);
    return fd;
}

class KeyQueue final : public monitor::Sink {
  public:
    bool Message(monitor::Type type, const uint8_t* payload, std::size_t) override {
        if (type != monitor::Type::Key || count_ == kPendingKeys) return false;
        keys_[(head_ + count_++) % kPendingKeys] = KeyStroke{payload[0], payload[1]};
        return true;
    }
    int Room() const { return kPendingKeys - count_; }
    bool Empty() const { return count_ == 0; }
    void MoveTo(KeyBuffer& buffer) {
        while (count_ > 0 && buffer.Push(keys_[head_])) {
            head_ = (head_ + 1) % kPendingKeys;
            --count_;
        }
    }
    void Clear() { head_ = count_ = 0; }

  private:
    KeyStroke keys_[kPendingKeys] = {};
    int head_ = 0;
    int count_ = 0;
};

struct Peer {
    int fd = -1;
    monitor::Parser parser{monitor::From::Monitor};
    std::string pending;  // bytes of messages the socket has not taken yet
    bool stale = true;    // frames were dropped: the next one is the whole picture
    bool dead = false;
};

bool SameCursor(const ScreenState& a, const ScreenState& b) {
    return a.cursor_x == b.cursor_x && a.cursor_y == b.cursor_y &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end &&
           a.window.left == b.window.left && a.window.top == b.window.top &&
           a.window.right == b.window.right && a.window.bottom == b.window.bottom;
}

class MonitorServer final : public ConsoleBackend {
  public:
    bool Listening() const { return listen_fd_ >= 0; }
    bool Listen(const std::string& path, std::string& why);
    void Attach(ConsoleBackend& inner) { inner_ = &inner; }
    ConsoleBackend& Inner() const { return *inner_; }
    // Stops listening and removes the socket; with door_ended the monitors are told.
    void Close(bool door_ended);

    void Present(const ScreenState& screen) override;
    void PollKeys(KeyBuffer& keys) override;
    int InputFd() const override { return inner_->InputFd(); }
    // An attached monitor types the sysop's keys too, so it is a keyboard while it stays.
    bool HasKeyboard() const override {
        return inner_->HasKeyboard() || !peers_.empty() || !keys_.Empty();
    }
    bool ShowsScreen() const override { return inner_->ShowsScreen() || !peers_.empty(); }
    bool UsesFile(dev_t device, ino_t inode) const override {
        return inner_->UsesFile(device, inode);
    }
    void Bell() override {
        inner_->Bell();
        RingMonitors();
    }
    void Tone(unsigned hz) override {
        inner_->Tone(hz);
        RingMonitors();
    }
    void ToneOff() override { inner_->ToneOff(); }
    void Suspend() override { inner_->Suspend(); }
    void Resume() override { inner_->Resume(); }
    void Restore() override {
        Close(true);
        inner_->Restore();
    }

  private:
    bool ClearStale(int dir_fd, const std::string& name, bool shared, std::string& why);
    static int BindSocket(const std::string& name, std::string& why);
    bool AcceptDue();
    void Accept();
    void Admit(int fd);
    bool Changes(const ScreenState& screen, std::string& changes);
    bool FrameDue(uint64_t now) const;
    void Flush(Peer& peer);
    void ReadFrom(Peer& peer);
    void RingMonitors();
    void DropDead();

    ConsoleBackend* inner_ = &MemoryConsoleBackend();
    int listen_fd_ = -1, epoll_fd_ = -1;
    int dir_fd_ = -1;                      // the socket's directory, where it is removed at the end
    std::string name_;                     // the socket's name in it
    std::pair<dev_t, ino_t> socket_id_{};  // the socket file made, to remove no other
    std::vector<std::unique_ptr<Peer>> peers_;
    ScreenState sent_{};  // the picture the monitors in step have
    bool sent_valid_ = false;
    KeyQueue keys_;
    bool accept_due_ = true;
    uint64_t last_accept_ms_ = 0;
    bool frame_sent_ = false;
    uint64_t last_frame_ms_ = 0;
    ScreenState held_{};  // the picture not yet sent to the monitors in step, while holding_
    bool holding_ = false;
};

MonitorServer& TheServer() {
    static MonitorServer server;
    return server;
}

bool MonitorServer::Listen(const std::string& path, std::string& why) {
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
        why = "the path is empty or too long for a socket";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        why = "the path names no socket";
        return false;
    }
    // Everything from here on is done in the directory that was checked, through its
    // descriptor: a path that others change meanwhile leads the door nowhere else.
    const int dir_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat dir_status {};
    if (dir_fd < 0 || fstat(dir_fd, &dir_status) != 0) {
        why = std::strerror(errno);
        if (dir_fd >= 0) close(dir_fd);
        return false;
    }
    if (!MonitorDirectorySafe(dir_status.st_uid, dir_status.st_mode, geteuid(), why)) {
        why = dir + ": " + why;
        close(dir_fd);
        return false;
    }
    const bool shared = (dir_status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const int fd = InDirectory(dir_fd, why, [&] {
        return ClearStale(dir_fd, name, shared, why) ? BindSocket(name, why) : -1;
    });
    if (fd < 0) {
        close(dir_fd);
        return false;
    }
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    struct stat made {};
    if (epoll_fd_ < 0 || epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0 ||
        fstatat(dir_fd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
        why = std::strerror(errno);
        if (epoll_fd_ >= 0) close(epoll_fd_);
        epoll_fd_ = -1;
        unlinkat(dir_fd, name.c_str(), 0);
        close(fd);
        close(dir_fd);
        return false;
    }
    listen_fd_ = fd;
    dir_fd_ = dir_fd;
    name_ = name;
    accept_due_ = true;
    socket_id_ = std::pair(made.st_dev, made.st_ino);
    // A signal that ends the door without its exit procedures removes the socket too.
    KeepRemoveOnSignalAt(dir_fd_, name_, socket_id_.first, socket_id_.second);
    SetWakeFd(WakeSource::Monitor, epoll_fd_);
    return true;
}

// The listening socket, made for the owner only: the mode is set on the socket before it
// has a name, and the mask keeps any other bits off; nothing is changed by path later.
int MonitorServer::BindSocket(const std::string& name, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    const mode_t old_mask = umask(kOwnerOnlyUmask);
    const bool bound = fchmod(fd, kOwnerOnly) == 0 &&
                       bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(old_mask);
    if (!bound || listen(fd, kMaxMonitors) != 0) {
        why = std::strerror(errno);
        if (bound) unlink(name.c_str());
        close(fd);
        return -1;
    }
    return fd;
}

// A socket file left by a door that did not end cleanly is replaced; one with a door
// listening, anything that is not a socket, or, in a directory others may write into,
// another user's socket, is left alone. Runs inside the socket's directory.
bool MonitorServer::ClearStale(int dir_fd, const std::string& name, bool shared, std::string& why) {
    struct stat status {};
    if (fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        why = "something that is not a socket is there";
        return false;
    }
    if (shared && status.st_uid != geteuid()) {
        why = "a socket of another user is there";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int connected =
        probe < 0 ? -1
                  : connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    if (probe >= 0) close(probe);
    if (connected == 0 || error == EAGAIN) {
        why = "another door is listening there";
        return false;
    }
    if (error != ECONNREFUSED) {
        why = std::strerror(error);
        return false;
    }
    if (unlinkat(dir_fd, name.c_str(), 0) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

void MonitorServer::Close(bool door_ended) {
    if (listen_fd_ < 0) return;
    ForgetRemoveOnSignal();
    // Only our own socket: one that replaced it (its path freed by hand) belongs to another.
    struct stat now {};
    if (fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        std::pair(now.st_dev, now.st_ino) == socket_id_) {
        unlinkat(dir_fd_, name_.c_str(), 0);
    }
    close(listen_fd_);
    listen_fd_ = -1;
    close(dir_fd_);
    dir_fd_ = -1;
    // The last picture goes out even when its frame was held back.
    std::string changes;
    const bool changed = door_ended && holding_ && Changes(held_, changes);
    holding_ = false;
    for (auto& peer : peers_) {
        if (door_ended && !peer->dead) {
            Flush(*peer);
            if (peer->pending.empty() && peer->stale && sent_valid_) {
                monitor::AppendWholeScreen(peer->pending, sent_);
            } else if (peer->pending.empty() && changed) {
                peer->pending = changes;
            }
            monitor::AppendEnd(peer->pending, static_cast<uint8_t>(ExitCode()));
            Flush(*peer);
        }
        close(peer->fd);
    }
    peers_.clear();
    keys_.Clear();
    sent_valid_ = false;
    frame_sent_ = false;
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = -1;
    SetWakeFd(WakeSource::Monitor, -1);
}

void MonitorServer::Present(const ScreenState& screen) {
    inner_->Present(screen);
    if (listen_fd_ < 0) return;
    if (AcceptDue()) Accept();
    if (peers_.empty()) return;
    const uint64_t now = GetClock().MonotonicMs();
    const bool due = FrameDue(now);
    std::string changes;
    const bool changed = due && Changes(screen, changes);
    if (changed) {
        frame_sent_ = true;
        last_frame_ms_ = now;
    }
    holding_ = !due;
    if (holding_) held_ = screen;
    for (auto& peer : peers_) {
        Flush(*peer);
        if (peer->dead) continue;
        if (!peer->pending.empty()) {
            peer->stale = true;  // it has not taken the last frame: this one is dropped
            continue;
        }
        if (peer->stale) {
            monitor::AppendWholeScreen(peer->pending, screen);
            peer->stale = false;
        } else if (changed) {
            peer->pending = changes;
        }
        Flush(*peer);
    }
    DropDead();
}

// The rows and cursor that differ from the picture last sent; false when none do.
bool MonitorServer::Changes(const ScreenState& screen, std::string& changes) {
    for (int row = 0; row < kScreenRows; ++row) {
        if (!sent_valid_ ||
            std::memcmp(screen.cells[row], sent_.cells[row], sizeof sent_.cells[row]) != 0) {
            monitor::AppendRow(changes, screen, row);
        }
    }
    if (changes.empty() && sent_valid_ && SameCursor(screen, sent_)) return false;
    monitor::AppendCursor(changes, screen);
    sent_ = screen;
    sent_valid_ = true;
    return true;
}

bool MonitorServer::FrameDue(uint64_t now) const {
    // A clock that went back cannot be compared: the frame goes.
    return !frame_sent_ || now < last_frame_ms_ || now - last_frame_ms_ >= kFrameEveryMs;
}

bool MonitorServer::AcceptDue() {
    const uint64_t now = GetClock().MonotonicMs();
    if (!accept_due_ && now >= last_accept_ms_ && now - last_accept_ms_ < kAcceptEveryMs) {
        return false;
    }
    accept_due_ = false;
    last_accept_ms_ = now;
    return true;
}

void MonitorServer::Accept() {
    for (int i = 0; i < kMaxMonitors; ++i) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        Admit(fd);
    }
}

// Only the door's own user and root may watch; a monitor beyond the limit is told why.
void MonitorServer::Admit(int fd) {
    ucred peer_id{};
    socklen_t size = sizeof peer_id;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer_id, &size) != 0 ||
        !monitor::PeerTrusted(peer_id.uid, geteuid())) {
        close(fd);
        return;
    }
    if (peers_.size() >= static_cast<std::size_t>(kMaxMonitors)) {
        std::string refusal;
        monitor::AppendRefused(refusal, monitor::RefusedReason::TooMany);
        [[maybe_unused]] ssize_t ignored =
            send(fd, refusal.data(), refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        close(fd);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        close(fd);
        return;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    monitor::AppendHello(peer->pending);
    peers_.push_back(std::move(peer));
}

void MonitorServer::Flush(Peer& peer) {
    while (!peer.dead && !peer.pending.empty()) {
        const ssize_t sent =
            send(peer.fd, peer.pending.data(), peer.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            peer.pending.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            peer.dead = true;
        }
    }
}

void MonitorServer::PollKeys(KeyBuffer& keys) {
    inner_->PollKeys(keys);
    if (peers_.empty() && keys_.Empty()) return;
    // A wait that just saw no monitor send anything leaves nothing to read.
    if (!TakeQuietAfterWait(WakeSource::Monitor)) {
        for (auto& peer : peers_) {
            if (!peer->dead && keys_.Room() * (monitor::kHeaderBytes + 2) >= kReadChunk) {
                ReadFrom(*peer);
            }
        }
    }
    DropDead();
    keys_.MoveTo(keys);
}

void MonitorServer::ReadFrom(Peer& peer) {
    uint8_t bytes[kReadChunk];
    const ssize_t count = recv(peer.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count > 0) {
        if (!peer.parser.Feed(bytes, static_cast<std::size_t>(count), keys_)) peer.dead = true;
    } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        peer.dead = true;
    }
}

void MonitorServer::RingMonitors() {
    for (auto& peer : peers_) {
        if (!peer->stale && peer->pending.size() < kBellBacklog) monitor::AppendBell(peer->pending);
    }
}

// A broken or vanished monitor goes alone; closing its socket also takes it out of the
// wake set.
void MonitorServer::DropDead() {
    for (std::size_t i = 0; i < peers_.size();) {
        if (peers_[i]->dead) {
            close(peers_[i]->fd);
            peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace

bool MonitorDirectorySafe(uid_t owner, mode_t mode, uid_t self, std::string& why) {
    if (owner != self && owner != 0) {
        why = "the directory belongs to another user";
        return false;
    }
    if ((mode & (S_IWGRP | S_IWOTH)) != 0 && (mode & S_ISVTX) == 0) {
        why = "others may write into the directory and it is not sticky";
        return false;
    }
    return true;
}

std::string MonitorSocketPath(const std::string& path_template, int node) {
    std::string path;
    for (std::size_t i = 0; i < path_template.size(); ++i) {
        if (path_template[i] == '%' && i + 1 < path_template.size() &&
            path_template[i + 1] == 'N') {
            path += std::to_string(node);
            ++i;
        } else {
            path += path_template[i];
        }
    }
    return path;
}

void MonitorStart(int node) {
    const char* value = std::getenv("DOOR_MONITOR");
    MonitorServer& server = TheServer();
    if (value == nullptr || value[0] == '\0' || server.Listening()) return;
    const std::string path = MonitorSocketPath(value, node);
    std::string why;
    if (!server.Listen(path, why)) {
        // For the sysop alone: never on the caller's line, whatever standard error is.
        WriteStandardErrorLine("no monitor socket at " + path + ": " + why);
        return;
    }
    server.Attach(GetConsoleBackend());
    SetConsoleBackend(&server);
}

void MonitorStop() {
    MonitorServer& server = TheServer();
    server.Close(false);
    if (&GetConsoleBackend() == &server) SetConsoleBackend(&server.Inner());
}
