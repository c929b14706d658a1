/*
 * Runs one table of texts through both ParseWholeNumber, which reports success and stores the
 * number, and WholeNumber, which only returns it, then checks what casts to narrower types keep.
 */
#include "quorbel/whole_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
    std::string text;
    bool ok;
    int32_t value;
};

class WholeNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberTest, Converts) {
    const NumberCase& c = GetParam();
    // No case expects 12345, so a failed parse that left its output untouched would show up here.
    int32_t value = 12345;
    EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(WholeNumber(c.text), c.value);
}

// A $ marks hexadecimal and follows the sign, so -$10 is -16; leading spaces pass, but a tab or
// trailing space fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumberTest,
    ::testing::Values(
        NumberCase{"0", true, 0}, NumberCase{"7", true, 7}, NumberCase{"  42", true, 42},
        NumberCase{" 7", true, 7}, NumberCase{"+7", true, 7}, NumberCase{"-1", true, -1},
        NumberCase{"$F", true, 15}, NumberCase{"$ff", true, 255}, NumberCase{"-$10", true, -16},
        NumberCase{"2147483647", true, INT32_MAX}, NumberCase{"-2147483648", true, INT32_MIN},
        // failures give 0
        NumberCase{"", false, 0}, NumberCase{"   ", false, 0}, NumberCase{"+", false, 0},
        NumberCase{"$", false, 0}, NumberCase{"7 ", false, 0}, NumberCase{"7x", false, 0},
        NumberCase{"ab", false, 0}, NumberCase{"\t7", false, 0}, NumberCase{"2147483648", false, 0},
        NumberCase{"-2147483649", false, 0}, NumberCase{"$100000000", false, 0},
        NumberCase{"99999999999999999999", false, 0}, NumberCase{"1.5", false, 0},
        NumberCase{"--1", false, 0}));

TEST(WholeNumberNarrowing, NarrowFieldsKeepTheLowBits) {
    // The cast works modulo 65536: 115200 - 65536 = 49664.
    EXPECT_EQ(static_cast<uint16_t>(WholeNumber("115200")), 49664);
    // Modulo 256 here: 300 - 256 = 44.
    EXPECT_EQ(static_cast<uint8_t>(WholeNumber("300")), 44);
    EXPECT_EQ(static_cast<uint8_t>(WholeNumber("256")), 0);
}

}  // namespace
