#include "platform/line/line_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/line/serial_device.h"
#include "platform/line/tcp_connect.h"
#include "platform/pc/descriptor_wait.h"
#include "platform/pc/signals.h"

namespace {

bool IsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SameFile(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsControllingTerminal(int fd) {
    return isatty(fd) && tcgetpgrp(fd) != -1;
}

// A device path must lead to a terminal, a socket or a FIFO: never into a regular file,
// nor a device such as /dev/null that only swallows the door's output.
bool IsLineDevice(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd));
}

bool TryAgain(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Writing to a pipe or terminal whose reader is gone must report EPIPE, not end the
// program; the platform ignores SIGPIPE, this makes sure of it for the driver alone.
void IgnoreSigpipe() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

void MakeTerminalRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return;
    MakeRaw8N1(settings);
    tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace

bool LineStream::Open(const LineTarget& target, int connect_timeout_ms) {
    Close();
    IgnoreSigpipe();
    counts = LineIoCounts{};
    switch (target.kind) {
        case LineTarget::Kind::Stdio:
            return Adopt(STDIN_FILENO, STDOUT_FILENO);
        case LineTarget::Kind::Descriptor:
            return Adopt(target.fd, target.fd);
        case LineTarget::Kind::Device:
            in_fd_ = open(target.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (in_fd_ >= 0 && !IsLineDevice(in_fd_)) {
                close(in_fd_);
                in_fd_ = -1;
                errno = ENOTTY;
            }
            if (in_fd_ >= 0 && isatty(in_fd_)) MakeTerminalRaw(in_fd_);
            break;
        case LineTarget::Kind::Tcp:
            in_fd_ = ConnectTcp(target.host, target.port, connect_timeout_ms);
            break;
    }
    if (in_fd_ < 0) return false;
    out_fd_ = in_fd_;
    owned_ = true;
    Describe();
    return true;
}

// A descriptor the BBS handed over: used as it is, its settings kept for Close.
bool LineStream::Adopt(int in_fd, int out_fd) {
    if (fcntl(in_fd, F_GETFL) < 0 || fcntl(out_fd, F_GETFL) < 0) return false;
    in_fd_ = in_fd;
    out_fd_ = out_fd;
    owned_ = false;
    Prepare(in_fd_, saved_in_);
    if (out_fd_ != in_fd_) Prepare(out_fd_, saved_out_);
    Describe();
    sighup_ = sighup_ || in_fd == STDIN_FILENO;
    return true;
}

void LineStream::Prepare(int fd, Handed& saved) {
    saved.fd = fd;
    saved.flags = fcntl(fd, F_GETFL);
    if (!IsSocket(fd)) fcntl(fd, F_SETFL, saved.flags | O_NONBLOCK);
    saved.has_termios = isatty(fd) && tcgetattr(fd, &saved.settings) == 0;
    // A signal that ends the program gives the descriptor back as it was handed over.
    RestoreOnSignal restore;
    restore.fd = fd;
    restore.flags = saved.flags;
    restore.has_modes = saved.has_termios;
    restore.modes = saved.settings;
    KeepRestoreOnSignal(restore);
    if (saved.has_termios) MakeTerminalRaw(fd);
}

void LineStream::Restore(const Handed& saved) {
    if (saved.fd < 0) return;
    ForgetRestoreOnSignal(saved.fd);
    if (saved.has_termios) tcsetattr(saved.fd, TCSANOW, &saved.settings);
    fcntl(saved.fd, F_SETFL, saved.flags);
}

void LineStream::Describe() {
    in_socket_ = IsSocket(in_fd_);
    out_socket_ = IsSocket(out_fd_);
    modem_lines_ = isatty(out_fd_) && HasModemLines(out_fd_);
    sighup_ = SameFile(in_fd_, STDIN_FILENO) || IsControllingTerminal(in_fd_);
}

void LineStream::Close() {
    if (!IsOpen()) return;
    if (owned_) {
        close(in_fd_);
    } else {
        // Reverse order: stdin and stdout may share one open file.
        if (out_fd_ != in_fd_) Restore(saved_out_);
        Restore(saved_in_);
    }
    in_fd_ = out_fd_ = -1;
    saved_in_ = saved_out_ = Handed{};
    owned_ = in_socket_ = out_socket_ = modem_lines_ = sighup_ = false;
}

LineStream::Transfer LineStream::Read(uint8_t* bytes, size_t n) {
    for (;;) {
        ++counts.reads;
        ssize_t got = in_socket_ ? recv(in_fd_, bytes, n, MSG_DONTWAIT) : read(in_fd_, bytes, n);
        if (got > 0) {
            counts.bytes_read += static_cast<uint64_t>(got);
            return {static_cast<size_t>(got), false};
        }
        if (got == 0) return {0, n > 0};  // end of file: the other side is gone
        if (errno == EINTR) continue;
        return {0, !TryAgain(errno)};
    }
}

LineStream::Transfer LineStream::Write(const uint8_t* bytes, size_t n) {
    for (;;) {
        ++counts.writes;
        ssize_t put = out_socket_ ? send(out_fd_, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(out_fd_, bytes, n);
        if (put >= 0) {
            counts.bytes_written += static_cast<uint64_t>(put);
            return {static_cast<size_t>(put), false};
        }
        if (errno == EINTR) continue;
        return {0, !TryAgain(errno)};
    }
}

bool LineStream::WaitWritable(int timeout_ms) {
    ++counts.polls;
    short revents = 0;
    if (WaitForDescriptor(out_fd_, POLLOUT, timeout_ms, &revents) != WaitEnd::Ready) return false;
    return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

bool LineStream::WaitReadable(int timeout_ms) {
    ++counts.polls;
    return WaitForDescriptor(in_fd_, POLLIN, timeout_ms) == WaitEnd::Ready;
}

bool LineStream::CarrierDetect() const {
    return !modem_lines_ || ::CarrierDetect(out_fd_);
}

void LineStream::SetSpeed(speed_t speed) {
    if (isatty(out_fd_)) SetLineSpeed(out_fd_, speed);
}

void LineStream::DropDtr() {
    if (modem_lines_) {
        SetDtr(out_fd_, false);
    } else if (out_socket_) {
        shutdown(out_fd_, SHUT_RDWR);
        if (in_socket_ && in_fd_ != out_fd_) shutdown(in_fd_, SHUT_RDWR);
    } else {
        CloseOutput();
    }
}

// Pipes and pseudo-terminals: our reference to the output goes (the descriptor number
// stays valid, on /dev/null), so a reader there sees the end once it was the last.
void LineStream::CloseOutput() {
    if (!owned_) {
        Handed& saved = out_fd_ == in_fd_ ? saved_in_ : saved_out_;
        Restore(saved);
        saved = Handed{};
    }
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return;
    dup2(null_fd, out_fd_);
    close(null_fd);
}

void LineStream::RaiseDtr() {
    if (modem_lines_) SetDtr(out_fd_, true);
}

void LineStream::DiscardOutput() {
    if (isatty(out_fd_)) tcflush(out_fd_, TCOFLUSH);
}

size_t LineStream::DeviceOutputQueued() const {
    int queued = 0;
    if (!modem_lines_ || ioctl(out_fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<size_t>(queued);
}
