// One FOSSIL port of the Linux driver: the line's descriptors, a bounded transmit and
// receive buffer, the telnet filter when asked for, and the carrier state.
//
// Output is queued and leaves in few large writes: when the transmit buffer is full, in
// FlushPending (before every wait of the program), at a line poll and at Flush.
// Status is cheap: the line is polled (one read, plus the DCD line on a serial device) at
// most once per tick of CLOCK_MONOTONIC_COARSE (1-4 ms), and on the first status call after
// each wait of the program; every other status call only reads the buffers.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>

#include "platform/transports/byte_queue.h"
#include "platform/transports/line_stream.h"
#include "platform/transports/line_target.h"
#include "platform/transports/telnet_filter.h"

struct LineTimes {
    uint32_t stall_ms =
        60000;  // a line that takes nothing this long with output waiting: carrier lost
    uint32_t flush_ms = 30000;  // function 08h gives up after the line took nothing this long
};

class LinePort final : private TelnetSink {
  public:
    // Door bytes the transmit buffer holds before function 01h waits: large enough for a
    // full screen of ANSI in one write.
    static constexpr size_t kTransmitCapacity = 16384;
    // Telnet answers may go beyond it by this much; a peer that floods negotiation while
    // not reading loses the answers past it.
    static constexpr size_t kReplyReserve = 512;
    // Bytes received and not yet taken by the door; the line is not read while it is full,
    // so a flooding caller cannot grow memory.
    static constexpr size_t kReceiveCapacity = 4096;
    // How long tcp: waits for the connection at initialisation.
    static constexpr int kConnectTimeoutMs = 10000;

    bool Open(const LineTarget& target, const LineTimes& times);
    void Close();
    bool IsOpen() const { return stream_.IsOpen(); }

    uint16_t Status();  // function 03h: AH line status, AL modem status
    uint16_t Transmit(uint8_t byte);
    uint16_t Receive();
    void SetSpeed(speed_t speed);
    void SetDtr(bool on);
    void Flush();
    void Purge();
    void FlushPending();

    const LineIoCounts& Counts() const { return stream_.counts; }

  private:
    void Data(const uint8_t* bytes, size_t n) override;
    void Reply(const uint8_t* bytes, size_t n) override;

    uint16_t StatusWord() const;
    void Poll();
    void TakeInput();
    bool WritePending();
    void WaitForRoom(size_t needed);
    void WaitForDevice();
    bool Stalled(uint64_t now, uint32_t limit_ms) const;
    int MsUntil(uint64_t now, uint32_t limit_ms) const;
    void CheckHangupSignal();
    void Lost();

    LineStream stream_;
    std::unique_ptr<TelnetFilter> telnet_;
    ByteQueue<kTransmitCapacity + kReplyReserve> transmit_;
    ByteQueue<kReceiveCapacity> receive_;
    LineTimes times_;
    bool carrier_ = false;
    bool poll_due_ = false;
    uint64_t last_poll_ms_ = 0;
    uint64_t last_progress_ms_ = 0;  // output last moved, or began to wait
};
