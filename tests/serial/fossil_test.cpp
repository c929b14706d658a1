/*
 * Checks the FOSSIL driver layer by the register sets it issues. Each test prepares DoorState and
 * the fake line, calls a Fossil function, then reads the recorded calls back, with the function
 * number in AH and the port in DX. The port and rate come from DoorState, so they have to be set
 * before the call under test. A second, table-driven suite runs FossilInit once per rate and looks
 * at the call that follows the init call.
 */
#include "door/serial/fossil.h"

#include "door/state/door_state.h"
#include "support/fakes.h"

namespace {

class FossilLayerTest : public DoorTest {};

TEST_F(FossilLayerTest, EmptySendMakesNoCall) {
    FossilSend("");
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(FossilLayerTest, SendIsOneTransmitCallPerByteOnThePort) {
    DoorState.ComPort = 2;
    // The explicit length keeps the NUL and the FFh. A send that stopped at the NUL would record
    // one call instead of three.
    FossilSend(std::string_view("a\0\xFF", 3));
    ASSERT_EQ(line.calls.size(), 3u);
    for (const auto& call : line.calls) {
        EXPECT_EQ(call.ah(), 0x01);
        EXPECT_EQ(call.dx, 2);
    }
    EXPECT_EQ(line.sent, std::string("a\0\xFF", 3));
}

TEST_F(FossilLayerTest, ReadCharWithNothingWaitingGivesZeroWithoutReceiveCall) {
    // Starts at 99 so that a read which leaves ch untouched fails the check for zero.
    uint8_t ch = 99;
    FossilReadChar(ch);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{0x03}));
}

TEST_F(FossilLayerTest, ReadCharAfterDataReadyReceivesTheByte) {
    line.incoming.push_back(0x2E);
    uint8_t ch = 0;
    FossilReadChar(ch);
    EXPECT_EQ(ch, 0x2E);
    // The received byte also ends up in PortStatus, so the status from the 03h call can no longer
    // be read there.
    EXPECT_EQ(DoorState.PortStatus, 0x2E);
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{0x03, 0x02}));
}

TEST_F(FossilLayerTest, StatusBits) {
    EXPECT_FALSE(FossilCharReady());
    EXPECT_TRUE(FossilCarrier());
    // With carrier up and nothing waiting, only the top bit is set.
    EXPECT_EQ(DoorState.PortStatus, 0x80);
    line.incoming.push_back('x');
    line.carrier = false;
    EXPECT_TRUE(FossilCharReady());
    EXPECT_FALSE(FossilCarrier());
    EXPECT_EQ(line.CountCalls(0x03), 4);  // each question is its own status call
}

TEST_F(FossilLayerTest, WrongSignatureFailsWithoutRateCall) {
    line.init_answer = 0x1234;
    EXPECT_FALSE(FossilInit());
    // A single call means the init gave up after 04h. The ASSERT also guards the index into calls
    // below.
    ASSERT_EQ(line.calls.size(), 1u);
    EXPECT_EQ(line.calls[0].ah(), 0x04);
    EXPECT_EQ(line.calls[0].bx, 0x0000);
}

struct RateCase {
    uint32_t rate;     // as the caller's line runs
    uint8_t function;  // 00h or 1Eh; kNoRateCall: the line keeps its speed
    uint8_t code;      // AL for 00h, CL for 1Eh
};
// Has to differ from the two real function numbers, 00h and 1Eh, as the test branches on it.
constexpr uint8_t kNoRateCall = 0xFF;

class FossilRateTest : public DoorTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FossilRateTest, InitChoosesTheRateCall) {
    const RateCase& c = GetParam();
    DoorState.ComPort = 1;
    DoorState.BaudRate = c.rate;
    ASSERT_TRUE(FossilInit());
    if (c.function == kNoRateCall) {
        EXPECT_EQ(line.calls.size(), 1u);
        return;
    }
    ASSERT_EQ(line.calls.size(), 2u);
    const FossilRegisters& rate = line.calls[1];
    EXPECT_EQ(rate.ah(), c.function);
    EXPECT_EQ(rate.dx, 1);
    // Function 00h packs rate and format into AL. Function 1Eh spreads them out: parity in BH,
    // stop bits in BL, word length in CH and rate in CL, so 0, 0 and 3 again mean 8N1.
    if (c.function == 0x00) {
        EXPECT_EQ(rate.al(), c.code);
    } else {
        EXPECT_EQ(rate.bh(), 0x00);
        EXPECT_EQ(rate.bl(), 0x00);
        EXPECT_EQ(rate.ch(), 0x03);
        EXPECT_EQ(rate.cl(), c.code);
    }
}

// Some rates borrow another's code: 0 and 14400 get 23h like 38400, and 40000 gets 84h like
// 115200. The row 65536 + 2400 is 67936; cut to 16 bits it would look like 2400 and give A3h
// through function 00h.
INSTANTIATE_TEST_SUITE_P(
    Rates, FossilRateTest,
    ::testing::Values(
        RateCase{300, 0x00, 0x43}, RateCase{600, 0x00, 0x63}, RateCase{1200, 0x00, 0x83},
        RateCase{2400, 0x00, 0xA3}, RateCase{4800, 0x00, 0xC3}, RateCase{9600, 0x00, 0xE3},
        RateCase{19200, 0x00, 0x03}, RateCase{38400, 0x00, 0x23}, RateCase{0, 0x00, 0x23},
        RateCase{14400, 0x00, 0x23}, RateCase{57600, 0x1E, 0x82}, RateCase{115200, 0x1E, 0x84},
        RateCase{40000, 0x1E, 0x84},
        // All 32 bits: the exact rate where it has a
        // code, else the line keeps its speed.
        RateCase{230400, 0x1E, 0x85}, RateCase{460800, 0x1E, 0x86}, RateCase{921600, 0x1E, 0x87},
        RateCase{65536 + 2400, 0x1E, 0x84}, RateCase{500000, kNoRateCall, 0}));

TEST_F(FossilLayerTest, ControlCalls) {
    DoorState.ComPort = 3;
    FossilLowerDtr();
    FossilFlushOutput();
    FossilPurgeOutput();
    FossilDeinit();
    // The list is in call order, so it also ties each function number to the call above that made
    // it.
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{0x06, 0x08, 0x09, 0x05}));
    EXPECT_EQ(line.calls[0].al(), 0x00);
    for (const auto& call : line.calls) EXPECT_EQ(call.dx, 3);
}

}  // namespace
