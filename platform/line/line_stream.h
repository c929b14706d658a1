// The descriptors of one caller's line and the system calls on them. Reads and writes
// never block: sockets use MSG_DONTWAIT, other descriptors are switched to O_NONBLOCK.
// A terminal is put into raw 8N1 mode. Descriptors handed over by the BBS (stdio, fd:N)
// get their flags and terminal settings back at Close and stay open.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

#include "platform/line/line_target.h"

// Counts of the system calls on the line, for the benchmark and tests.
struct LineIoCounts {
    uint64_t writes = 0, bytes_written = 0;
    uint64_t reads = 0, bytes_read = 0;
    uint64_t polls = 0;
};

class LineStream {
  public:
    // A transfer moved `bytes`; `hangup` is set when the line is gone (end of file,
    // EPIPE, ECONNRESET, EIO or another error that is not "try again").
    struct Transfer {
        size_t bytes = 0;
        bool hangup = false;
    };

    ~LineStream() { Close(); }

    bool Open(const LineTarget& target, int connect_timeout_ms);
    void Close();
    bool IsOpen() const { return in_fd_ >= 0; }

    Transfer Read(uint8_t* bytes, size_t n);
    Transfer Write(const uint8_t* bytes, size_t n);
    // Waits up to timeout_ms for room in the output; true when the line reported a
    // hang-up or an error while waiting. A break ends the wait (at once, after one).
    bool WaitWritable(int timeout_ms);
    // Waits up to timeout_ms for input (or a hang-up) on the line; a break ends the wait.
    bool WaitReadable(int timeout_ms);

    // DCD on a device with modem lines; true everywhere else (there the line is gone when
    // a read or write reports it).
    bool CarrierDetect() const;
    void SetSpeed(speed_t speed);
    // Ends the call: DTR off on a serial device, shutdown of a socket, the output of a
    // pipe or pseudo-terminal closed (replaced by /dev/null).
    void DropDtr();
    void RaiseDtr();
    void DiscardOutput();
    // Bytes still in the device's own output queue (serial devices only, else 0).
    size_t DeviceOutputQueued() const;
    // The line is the controlling terminal or standard input, so SIGHUP speaks for it.
    bool HangsUpOnSighup() const { return sighup_; }
    int InFd() const { return in_fd_; }

    LineIoCounts counts;

  private:
    struct Handed {
        int fd = -1;
        int flags = -1;
        bool has_termios = false;
        termios settings{};
    };

    bool Adopt(int in_fd, int out_fd);
    void Prepare(int fd, Handed& saved);
    void Restore(const Handed& saved);
    void Describe();
    void CloseOutput();

    int in_fd_ = -1, out_fd_ = -1;
    bool owned_ = false;  // opened by us: closed at Close
    bool in_socket_ = false, out_socket_ = false;
    bool modem_lines_ = false;
    bool sighup_ = false;
    Handed saved_in_, saved_out_;
};
