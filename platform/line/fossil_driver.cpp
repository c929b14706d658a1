// The Linux FOSSIL driver: interrupt 14h calls on ports whose lines the BBS names in the
// environment (FOSSIL_COM1 for port 0, FOSSIL_COM2 for port 1 ...), read at function 04h.
#include "platform/line/fossil_driver.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line/line_port.h"
#include "platform/line/serial_device.h"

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

std::optional<LineTarget> TargetOfPort(int port) {
    std::string name = "FOSSIL_COM" + std::to_string(port + 1);
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return ParseLineTarget(value);
}

class LinuxFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override {
        // Function 01h comes once for every byte the door sends: straight to an open line.
        const int port = static_cast<int16_t>(regs.dx);
        if (regs.ah() == fossil_fn::kTransmitWait && port >= 0 && port < kFossilPortCount) {
            LinePort* line = ports_[port].get();
            if (line && line->IsOpen()) {
                regs.ax = line->Transmit(regs.al());
                return;
            }
        }
        OtherCall(regs);
    }

    void FlushPending() {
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
            std::optional<LineTarget> target = TargetOfPort(port);
            if (!target || !line.Open(*target, TimesFromEnvironment())) return;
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
