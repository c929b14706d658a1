#include "door/serial/fossil.h"

#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"

namespace {

constexpr uint8_t kDataReady = 0x01;  // line status bit 0
constexpr uint8_t kCarrier = 0x80;    // modem status bit 7

FossilRegisters Call(uint8_t function, FossilRegisters regs = {}) {
    regs.set_ah(function);
    regs.dx = static_cast<uint16_t>(DoorState.ComPort);
    GetFossilDriver().Interrupt14(regs);
    return regs;
}

// The fastest rate that function 00h sets.
constexpr uint32_t kHighestBasicRate = 38400;

// Function 00h rate codes: rate in bits 7-5, 00011b (8 data bits, no parity, 1 stop bit).
uint8_t RateCode(uint32_t rate) {
    switch (rate) {
        case 300:
            return 0x43;
        case 600:
            return 0x63;
        case 1200:
            return 0x83;
        case 2400:
            return 0xA3;
        case 4800:
            return 0xC3;
        case 9600:
            return 0xE3;
        case 19200:
            return 0x03;
        default:
            return 0x23;  // 38400
    }
}

// Function 1Eh rate codes for the rates above 38400 that have one. Another rate up to
// 115200 gets 84h (115200), as a port locked at that rate runs; a faster one without a code
// gets no rate call, and the line keeps the speed it has rather than one that garbles.
constexpr struct {
    uint32_t rate;
    uint8_t code;
} kExtendedRates[] = {
    {57600, fossil_fn::kRate57600},   {115200, fossil_fn::kRate115200},
    {230400, fossil_fn::kRate230400}, {460800, fossil_fn::kRate460800},
    {921600, fossil_fn::kRate921600},
};
constexpr uint32_t kHighestStandardRate = 115200;
constexpr uint8_t kNoRateCode = 0;

uint8_t ExtendedRateCode(uint32_t rate) {
    for (const auto& entry : kExtendedRates) {
        if (entry.rate == rate) return entry.code;
    }
    return rate < kHighestStandardRate ? fossil_fn::kRate115200 : kNoRateCode;
}

// Function 03h: AH line status, AL modem status.
FossilRegisters Status() {
    return Call(fossil_fn::kStatus);
}

}  // namespace

bool FossilInit() {
    FossilRegisters init;
    init.bx = 0x0000;
    FossilRegisters answer = Call(fossil_fn::kInit, init);
    if (answer.ax != fossil_fn::kSignature) return false;
    if (DoorState.BaudRate <= kHighestBasicRate) {
        FossilRegisters rate;
        DoorState.PortStatus = RateCode(DoorState.BaudRate);
        rate.set_al(DoorState.PortStatus);
        Call(fossil_fn::kSetRate, rate);
        return true;
    }
    const uint8_t code = ExtendedRateCode(DoorState.BaudRate);
    if (code == kNoRateCode) return true;
    // Extended line control: no parity, one stop bit, 8 data bits; AL still holds the low
    // byte of the signature, as the break-flag register is not set for this call.
    FossilRegisters line;
    line.set_al(static_cast<uint8_t>(fossil_fn::kSignature & 0xFF));
    line.set_bh(0x00);
    line.set_bl(0x00);
    line.set_ch(0x03);
    DoorState.PortStatus = code;
    line.set_cl(DoorState.PortStatus);
    Call(fossil_fn::kExtendedLineControl, line);
    return true;
}

// Function 01h once for each byte, in order.
void FossilSend(std::string_view text) {
    GetFossilDriver().TransmitEach(static_cast<uint16_t>(DoorState.ComPort),
                                   reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void FossilReadChar(uint8_t& ch) {
    ch = 0;
    DoorState.PortStatus = Status().ah();
    if (DoorState.PortStatus & kDataReady) {
        DoorState.PortStatus = Call(fossil_fn::kReceive).al();
        ch = DoorState.PortStatus;
    }
}

bool FossilCharReady() {
    DoorState.PortStatus = Status().ah();
    return (DoorState.PortStatus & kDataReady) != 0;
}

bool FossilCarrier() {
    DoorState.PortStatus = Status().al();
    return (DoorState.PortStatus & kCarrier) != 0;
}

void FossilLowerDtr() {
    FossilRegisters regs;
    regs.set_al(0x00);
    Call(fossil_fn::kDtr, regs);
}

void FossilFlushOutput() {
    Call(fossil_fn::kFlushOutput);
}
void FossilPurgeOutput() {
    Call(fossil_fn::kPurgeOutput);
}
void FossilDeinit() {
    Call(fossil_fn::kDeinit);
}

std::string FossilInitFailure() {
    return FossilInitProblem(DoorState.ComPort);
}
