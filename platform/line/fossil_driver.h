// Floor line/, on pc/: the caller's line behind the FOSSIL driver and the Linux transports
// under it. It knows nothing of the sysop's terminal.
//
// The FOSSIL driver of the emulated PC, reached like interrupt 14h: a function number
// in AH, the port in DX, the other registers as the function needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/line/line_target.h"

struct FossilRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
};

// FOSSIL function numbers used by the door.
namespace fossil_fn {
constexpr uint8_t kSetRate = 0x00;
constexpr uint8_t kTransmitWait = 0x01;
constexpr uint8_t kReceive = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kInit = 0x04;
constexpr uint8_t kDeinit = 0x05;
constexpr uint8_t kDtr = 0x06;
constexpr uint8_t kFlushOutput = 0x08;
constexpr uint8_t kPurgeOutput = 0x09;
constexpr uint8_t kExtendedLineControl = 0x1E;
constexpr uint16_t kSignature = 0x1954;
// Function 1Eh rate codes (CL) above 38400: the standard's 82h (57600) and 84h (115200),
// then this driver's own past the standard's last, for the faster serial ports.
constexpr uint8_t kRate57600 = 0x82;
constexpr uint8_t kRate115200 = 0x84;
constexpr uint8_t kRate230400 = 0x85;
constexpr uint8_t kRate460800 = 0x86;
constexpr uint8_t kRate921600 = 0x87;
}  // namespace fossil_fn

class FossilDriver {
  public:
    virtual ~FossilDriver() = default;
    virtual void Interrupt14(FossilRegisters& regs) = 0;

    // Function 01h (transmit with wait) for one byte on a port (DX), the call made for
    // every byte the door sends. While the driver has lent room in its transmit buffer for
    // the port, a byte that goes out as itself is stored there at once, with the answer
    // the interrupt would give; any other byte, and every byte when no room is lent, goes
    // through Interrupt14.
    uint16_t TransmitWait(uint16_t port, uint8_t byte) {
        if (port == lent_.port && lent_.free != 0 && byte < lent_.plain_below) {
            *lent_.next++ = byte;
            --lent_.free;
            return lent_.status;
        }
        FossilRegisters regs;
        regs.set_ah(fossil_fn::kTransmitWait);
        regs.set_al(byte);
        regs.dx = port;
        Interrupt14(regs);
        return regs.ax;
    }

    // TransmitWait for each of n bytes in turn. The bytes that lent room takes are copied
    // there together; the others go one at a time through TransmitWait.
    void TransmitEach(uint16_t port, const uint8_t* bytes, std::size_t n) {
        while (n != 0) {
            if (port == lent_.port && lent_.free != 0) {
                const std::size_t limit = n < lent_.free ? n : lent_.free;
                std::size_t plain = limit;
                if (lent_.plain_below <= 0xFF) {
                    plain = 0;
                    while (plain < limit && bytes[plain] < lent_.plain_below) ++plain;
                }
                std::memcpy(lent_.next, bytes, plain);
                lent_.next += plain;
                lent_.free -= plain;
                bytes += plain;
                n -= plain;
                if (n == 0) return;
            }
            TransmitWait(port, *bytes++);
            --n;
        }
    }

  protected:
    // Room lent to TransmitWait and TransmitEach: the next free byte of a port's transmit
    // buffer, how many bytes may still go there, the bytes that go out as themselves (below
    // plain_below) and the status function 01h answers meanwhile. A driver that lends room
    // takes it back (and counts what was stored) before it does anything else with that
    // buffer.
    struct LentRoom {
        uint8_t* next = nullptr;
        std::size_t free = 0;
        uint16_t port = 0;
        uint16_t plain_below = 0;
        uint16_t status = 0;
    };
    LentRoom lent_;
};

// The driver in use: the Linux driver (configured by FOSSIL_COM1, FOSSIL_COM2 ...)
// unless a test installs another.
FossilDriver& GetFossilDriver();
void SetFossilDriver(FossilDriver* driver);  // nullptr: back to the Linux driver

// Writes whatever the Linux driver has queued for the line without waiting for the
// line to take it all; called before every wait of the program.
void FossilDriverFlushPending();

// The Linux driver's ports: 0 (FOSSIL_COM1) to kFossilPortCount - 1.
constexpr int kFossilPortCount = 16;

// How long a line may take nothing before the Linux driver gives up on it: stall_ms with
// output waiting counts as carrier lost (60 s; FOSSIL_STALL_SECONDS at initialisation
// overrides it), flush_ms ends function 08h (30 s). Applies to ports initialised later.
void SetFossilStallTimes(uint32_t stall_ms, uint32_t flush_ms);

// System calls the Linux driver made on a port's line since its initialisation.
struct FossilLineStats {
    uint64_t writes = 0, bytes_written = 0;
    uint64_t reads = 0, bytes_read = 0;
    uint64_t polls = 0;
};
FossilLineStats GetFossilLineStats(int port);

// Names a port's line from outside the environment (the door, from a drop file that hands
// over the caller's descriptor); origin says where it came from in reports ("door32.sys").
// A FOSSIL_COMn set in the environment still wins. Read at the port's function 04h.
void SetFossilPortLine(int port, const LineTarget& target, std::string_view origin);
void ClearFossilPortLines();  // tests

// The port's line as configured, for the sysop's log: "fd:5,telnet (door32.sys)",
// "stdio (FOSSIL_COM1)"; "none" when nothing names it.
std::string FossilPortLineName(int port);

// The environment names the port's line: FOSSIL_COMn is set (understood or not).
bool FossilPortNamedInEnvironment(int port);

// Why function 04h on the port gave no signature, in words for the sysop, naming what was
// looked for ("no caller's line for COM2: set FOSSIL_COM2 (see README)").
std::string FossilInitProblem(int port);

// True when fd is the same open file as a caller's line: one a port uses or used, or one
// that FOSSIL_COMn or SetFossilPortLine names and that was not refused at function 04h.
// Nothing meant for the sysop goes there.
bool FossilLineUsesDescriptor(int fd);
