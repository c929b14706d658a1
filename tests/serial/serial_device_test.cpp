/*
 * Checks the mapping from the rate codes of FOSSIL functions 00h and 1Eh to termios speeds.
 */
#include "platform/line/serial_device.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialDeviceTest, RateCodesOfFunction00h) {
    // The door's codes: the rate in bits 7-5, 8N1 in bits 4-0.
    const std::pair<uint8_t, speed_t> cases[] = {
        {0x43, B300},  {0x63, B600},  {0x83, B1200},  {0xA3, B2400},
        {0xC3, B4800}, {0xE3, B9600}, {0x03, B19200}, {0x23, B38400},
    };
    // The top three bits do not rise with the rate throughout: 43h holds 2 for 300 and E3h holds 7
    // for 9600, but 03h holds 0 for 19200 and 23h holds 1 for 38400.
    for (const auto& [code, speed] : cases) {
        EXPECT_EQ(SpeedFromRateCode(code), speed) << std::hex << int{code};
    }
}

TEST(SerialDeviceTest, ExtendedRateCodesOfFunction1Eh) {
    EXPECT_EQ(SpeedFromExtendedCode(0x82), std::optional<speed_t>(B57600));
    EXPECT_EQ(SpeedFromExtendedCode(0x84), std::optional<speed_t>(B115200));
    EXPECT_EQ(SpeedFromExtendedCode(0x81), std::optional<speed_t>(B38400));
    EXPECT_EQ(SpeedFromExtendedCode(0x08), std::optional<speed_t>(B19200));
    EXPECT_EQ(SpeedFromExtendedCode(0x85), std::optional<speed_t>(B230400));
    EXPECT_EQ(SpeedFromExtendedCode(0x86), std::optional<speed_t>(B460800));
    EXPECT_EQ(SpeedFromExtendedCode(0x87), std::optional<speed_t>(B921600));
    // A code without a speed gives nullopt, which a caller can tell apart from every speed_t
    // value.
    EXPECT_EQ(SpeedFromExtendedCode(0x88), std::nullopt);
    EXPECT_EQ(SpeedFromExtendedCode(0x54), std::nullopt);
    EXPECT_EQ(SpeedFromExtendedCode(0xFF), std::nullopt);
}

}  // namespace
