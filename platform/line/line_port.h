// One FOSSIL port of the Linux driver: the line's descriptors, a bounded transmit and
// receive buffer, the telnet filter and the UTF-8 codec when asked for, and the carrier
// state. Both buffers hold the line's bytes: one door byte may take up to three (UTF-8)
// or two (telnet's doubled FFh) in the transmit buffer.
//
// Output is queued and leaves in few large writes: when the transmit buffer is full, in
// FlushPending (before every wait of the program), at a line poll once it has waited a
// tick, and at Flush.
// Status is cheap: the line is polled (one read, plus the DCD line on a serial device) at
// most once per tick of CLOCK_MONOTONIC_COARSE (1-4 ms), and on the first status call after
// each wait of the program, which reads nothing when the wait saw the line stay quiet;
// every other status call only reads the buffers.
#pragma once

#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/line/byte_queue.h"
#include "platform/line/line_stream.h"
#include "platform/line/line_target.h"
#include "platform/line/telnet_filter.h"
#include "platform/line/utf8_codec.h"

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
    // Function 01h: queues the byte and answers the status. It comes once for every byte
    // the door sends, so the usual case is handled here, inline: carrier, output already
    // queued (the stall rule counts from the first byte), room left after this byte, and
    // a byte that goes out as itself (not UTF-8, no telnet escape). Its answer is then
    // known but for the receive side.
    uint16_t Transmit(uint8_t byte) {
        const size_t queued = transmit_.Size();
        if (carrier_ && queued != 0 && queued + 1 < kTransmitCapacity && byte < plain_below_) {
            transmit_.Push(byte);
            return static_cast<uint16_t>(kQueuedStatus | (receive_.Empty() ? 0 : kDataReady << 8));
        }
        return TransmitSlow(byte);
    }
    // Function 01h's usual case for many bytes: room in the transmit buffer that may be
    // filled in place, free bytes of it, each as if Transmit had taken it: the bytes below
    // plain_below, each answered with status. False when Transmit's usual case does not
    // hold. TakeBackRoom queues the bytes stored before next; nothing else may touch the
    // port in between.
    bool LendRoom(uint8_t*& next, size_t& free, uint16_t& plain_below, uint16_t& status) {
        const size_t queued = transmit_.Size();
        if (!carrier_ || queued == 0 || queued + 1 >= kTransmitCapacity) return false;
        free = std::min(kTransmitCapacity - 1 - queued, transmit_.TailRoom());
        if (free == 0) return false;
        next = transmit_.Tail();
        plain_below = plain_below_;
        status = static_cast<uint16_t>(kQueuedStatus | (receive_.Empty() ? 0 : kDataReady << 8));
        return true;
    }
    void TakeBackRoom(const uint8_t* next) {
        transmit_.Commit(static_cast<size_t>(next - transmit_.Tail()));
    }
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

    // Line status (AH) and modem status (AL) bits of function 03h.
    static constexpr uint8_t kDataReady = 0x01;
    static constexpr uint8_t kTransmitRoom = 0x20;   // the transmit buffer has room
    static constexpr uint8_t kTransmitEmpty = 0x40;  // the transmit buffer is empty
    static constexpr uint8_t kAlwaysSet = 0x08;      // modem status bit 3, set by every FOSSIL
    static constexpr uint8_t kCarrier = 0x80;

    // The status with carrier, output waiting and room for more (as StatusWord gives it).
    static constexpr uint16_t kQueuedStatus = kTransmitRoom << 8 | kAlwaysSet | kCarrier;

    uint16_t StatusWord() const {
        uint8_t line = 0;
        if (!receive_.Empty()) line |= kDataReady;
        if (transmit_.Size() < kTransmitCapacity) line |= kTransmitRoom;
        if (transmit_.Empty()) line |= kTransmitEmpty;
        uint8_t modem = static_cast<uint8_t>(kAlwaysSet | (carrier_ ? kCarrier : 0));
        return static_cast<uint16_t>(line << 8 | modem);
    }
    uint16_t TransmitSlow(uint8_t byte);
    size_t LineBytes(uint8_t byte, uint8_t* out) const;
    void Poll();
    bool QuietAfterWait() const;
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
    bool utf8_ = false;
    Utf8Encoder utf8_out_;
    Utf8Decoder utf8_in_;
    // Door bytes below this go out as themselves: 100h on a plain line, FFh (doubled) with
    // telnet, 80h with UTF-8.
    uint16_t plain_below_ = 0x100;
    ByteQueue<kTransmitCapacity + kReplyReserve> transmit_;
    ByteQueue<kReceiveCapacity> receive_;
    LineTimes times_;
    bool carrier_ = false;
    bool poll_due_ = false;
    uint64_t last_poll_ms_ = 0;
    uint64_t last_progress_ms_ = 0;  // output last moved, or began to wait
};
