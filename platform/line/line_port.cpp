#include "platform/line/line_port.h"

#include <time.h>

#include <algorithm>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/signals.h"

namespace {

// A line poll is a system call or two; status calls between polls cost a clock reading.
constexpr uint64_t kPollIntervalMs = 1;
// Longest single wait inside functions 01h, 02h and 08h before the hang-up signal is
// looked at again.
constexpr int kLongestWaitMs = 1000;
// Step of the wait for a serial device's own output queue to drain at function 08h.
constexpr int kDeviceDrainStepMs = 10;

}  // namespace

bool LinePort::Open(const LineTarget& target, const LineTimes& times) {
    if (!stream_.Open(target, kConnectTimeoutMs)) return false;
    times_ = times;
    carrier_ = true;
    poll_due_ = true;
    transmit_.Clear();
    receive_.Clear();
    telnet_.reset();
    utf8_ = target.utf8;
    utf8_in_ = Utf8Decoder{};
    plain_below_ = utf8_ ? 0x80 : target.telnet ? TelnetFilter::kIac : 0x100;
    SetWakeFd(WakeSource::Line, stream_.InFd());
    if (target.telnet) {
        telnet_ = std::make_unique<TelnetFilter>(static_cast<TelnetSink&>(*this));
        if (target.telnet_offers) telnet_->Offer();
        WritePending();
    }
    return true;
}

void LinePort::Close() {
    if (!IsOpen()) return;
    if (GetWakeFd(WakeSource::Line) == stream_.InFd()) SetWakeFd(WakeSource::Line, -1);
    stream_.Close();
    telnet_.reset();
    transmit_.Clear();
    receive_.Clear();
    carrier_ = false;
}

uint16_t LinePort::Status() {
    if (poll_due_ || CoarseTickMs() - last_poll_ms_ >= kPollIntervalMs) Poll();
    return StatusWord();
}

// Looks at the line: input (not read when the wait that just ended saw the line quiet),
// hang-up, DCD, and output that has waited a clock tick (fresher output leaves with the
// next poll or before the next wait, so that what the door sends between two waits goes
// out in one write).
void LinePort::Poll() {
    const bool quiet = poll_due_ && QuietAfterWait();
    poll_due_ = false;
    last_poll_ms_ = CoarseTickMs();
    if (!carrier_) return;
    CheckHangupSignal();
    if (carrier_ && !quiet) TakeInput();
    if (carrier_ && !stream_.CarrierDetect()) Lost();
    if (carrier_ && last_poll_ms_ - last_progress_ms_ >= kPollIntervalMs) WritePending();
}

bool LinePort::QuietAfterWait() const {
    return GetWakeFd(WakeSource::Line) == stream_.InFd() && TakeQuietAfterWait(WakeSource::Line);
}

void LinePort::TakeInput() {
    size_t room = receive_.Free();
    // A UTF-8 character begun in an earlier read may end as one "?" more than is read now.
    if (utf8_ && utf8_in_.Pending()) room -= std::min(room, Utf8Decoder::kCarriedOut);
    if (room == 0) return;  // not read again until the door takes some
    LineStream::Transfer got;
    if (telnet_ || utf8_) {
        uint8_t bytes[kReceiveCapacity];
        got = stream_.Read(bytes, room);
        if (telnet_) {
            telnet_->Receive(bytes, got.bytes);
        } else {
            Data(bytes, got.bytes);
        }
    } else {
        got = stream_.Read(receive_.FreeRun(), room);
        receive_.Commit(got.bytes);
    }
    if (got.hangup) Lost();
}

// The caller's bytes, out of the telnet filter or straight from the line (never more than
// were read); with UTF-8 they never grow by more than the room TakeInput kept, so they fit.
void LinePort::Data(const uint8_t* bytes, size_t n) {
    if (!utf8_) {
        receive_.Append(bytes, n);
        return;
    }
    uint8_t decoded[kReceiveCapacity + Utf8Decoder::kCarriedOut];
    while (n > 0) {
        const size_t run = std::min(n, kReceiveCapacity);
        receive_.Append(decoded, utf8_in_.Decode(bytes, run, decoded));
        bytes += run;
        n -= run;
    }
}

// Telnet answers go behind the queued output, so they never split an escaped byte; an
// answer that does not fit whole is left out rather than cut.
void LinePort::Reply(const uint8_t* bytes, size_t n) {
    if (transmit_.Free() < n) return;
    if (transmit_.Empty()) last_progress_ms_ = CoarseTickMs();
    transmit_.Append(bytes, n);
}

// Function 01h's other cases: no carrier, the first byte into an empty buffer (the stall
// rule counts from it), a full buffer, a byte that goes out as UTF-8 or doubled by telnet.
uint16_t LinePort::TransmitSlow(uint8_t byte) {
    if (!carrier_) return StatusWord();  // nobody to send to: the byte goes nowhere
    // A full buffer after a break: no byte fits, and none is waited for.
    if (transmit_.Size() >= kTransmitCapacity && ConsoleBreakSeen()) return StatusWord();
    uint8_t out[2 * Utf8Encoder::kLongest];
    const size_t needed = LineBytes(byte, out);
    if (transmit_.Size() + needed > kTransmitCapacity) WaitForRoom(needed);
    // The caller is gone, or a break ends the program: the byte goes nowhere.
    if (!carrier_ || transmit_.Size() + needed > kTransmitCapacity) return StatusWord();
    if (transmit_.Empty()) last_progress_ms_ = CoarseTickMs();
    transmit_.Append(out, needed);
    return StatusWord();
}

// The bytes that carry one door byte on the line: the UTF-8 of its glyph on a UTF-8 line,
// then telnet's doubling of FFh (which UTF-8 never holds) on the bytes actually sent.
size_t LinePort::LineBytes(uint8_t byte, uint8_t* out) const {
    const Utf8Glyph plain{1, {byte, 0, 0}};
    const Utf8Glyph& glyph = utf8_ ? utf8_out_.Encode(byte) : plain;
    size_t n = 0;
    for (size_t i = 0; i < glyph.size; ++i) {
        out[n++] = glyph.bytes[i];
        if (telnet_ && glyph.bytes[i] == TelnetFilter::kIac) out[n++] = TelnetFilter::kIac;
    }
    return n;
}

// One non-blocking write of everything queued; applies the stall rule. True when the line
// took something.
bool LinePort::WritePending() {
    if (!carrier_ || transmit_.Empty()) return false;
    LineStream::Transfer put = stream_.Write(transmit_.Data(), transmit_.Size());
    transmit_.Consume(put.bytes);
    uint64_t now = CoarseTickMs();
    if (put.bytes) last_progress_ms_ = now;
    if (put.hangup || (!transmit_.Empty() && Stalled(now, times_.stall_ms))) Lost();
    return put.bytes > 0;
}

bool LinePort::Stalled(uint64_t now, uint32_t limit_ms) const {
    return now - last_progress_ms_ >= limit_ms;
}

int LinePort::MsUntil(uint64_t now, uint32_t limit_ms) const {
    uint64_t end = last_progress_ms_ + limit_ms;
    return end > now ? static_cast<int>(std::min<uint64_t>(end - now, kLongestWaitMs)) : 1;
}

// Function 01h on a full buffer: waits for the line to take bytes, at most until the
// stall rule calls the carrier lost or a break ends the program.
void LinePort::WaitForRoom(size_t needed) {
    while (carrier_ && transmit_.Size() + needed > kTransmitCapacity) {
        if (ConsoleBreakSeen()) return;
        if (WritePending() || !carrier_) continue;
        if (stream_.WaitWritable(MsUntil(CoarseTickMs(), times_.stall_ms))) Lost();
        CheckHangupSignal();
    }
}

uint16_t LinePort::Receive() {
    if (receive_.Empty()) Poll();
    while (receive_.Empty() && carrier_ && !ConsoleBreakSeen()) {  // FOSSIL 02h waits
        stream_.WaitReadable(kLongestWaitMs);
        Poll();
    }
    return receive_.Empty() ? 0 : receive_.Pop();
}

void LinePort::SetSpeed(speed_t speed) {
    if (IsOpen()) stream_.SetSpeed(speed);
}

void LinePort::SetDtr(bool on) {
    if (on) {
        stream_.RaiseDtr();
        return;
    }
    stream_.DropDtr();
    Lost();
}

// Function 08h: returns once everything queued was written, the carrier is lost, the
// line took nothing for flush_ms, or after a break (what the line takes at once goes).
void LinePort::Flush() {
    while (carrier_ && !transmit_.Empty()) {
        if (WritePending() || !carrier_) continue;
        if (ConsoleBreakSeen()) return;
        uint64_t now = CoarseTickMs();
        if (Stalled(now, times_.flush_ms)) return;
        int wait = std::min(MsUntil(now, times_.flush_ms), MsUntil(now, times_.stall_ms));
        if (stream_.WaitWritable(wait)) Lost();
        CheckHangupSignal();
    }
    WaitForDevice();
}

// A serial device holds bytes of its own; wait for them too, within the same limit.
void LinePort::WaitForDevice() {
    uint64_t start = CoarseTickMs();
    while (carrier_ && stream_.DeviceOutputQueued() > 0 &&
           CoarseTickMs() - start < times_.flush_ms && !ConsoleBreakSeen()) {
        timespec step{0, kDeviceDrainStepMs * 1000000L};
        nanosleep(&step, nullptr);
        if (!stream_.CarrierDetect()) Lost();
    }
}

void LinePort::Purge() {
    transmit_.Clear();
    if (IsOpen()) stream_.DiscardOutput();
}

void LinePort::FlushPending() {
    poll_due_ = true;
    WritePending();
}

void LinePort::CheckHangupSignal() {
    if (carrier_ && (HangupSentByProcess() || (stream_.HangsUpOnSighup() && HangupSignalled()))) {
        Lost();
    }
}

// The caller is gone: nothing queued will reach anybody.
void LinePort::Lost() {
    carrier_ = false;
    transmit_.Clear();
    if (IsOpen() && GetWakeFd(WakeSource::Line) == stream_.InFd()) {
        SetWakeFd(WakeSource::Line, -1);
    }
}
