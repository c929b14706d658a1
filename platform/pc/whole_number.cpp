/*
 * Turns text into a signed 32-bit number, decimal or, after "$", hexadecimal; plain short digit
 * strings take a quick path, and whatever that cannot finish is read again from the start by the
 * full parser.
 */
#include "quorbel/whole_number.h"

#include <cstdint>

bool ParseWholeNumber(std::string_view text, int32_t& value) {
    // The usual case, decimal digits alone, short enough that they cannot overflow.
    constexpr std::size_t kSafeDigits = 9;
    if (!text.empty() && text.size() <= kSafeDigits) {
        int32_t number = 0;
        std::size_t i = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i++] - '0');
        }
        if (i == text.size()) {
            value = number;
            return true;
        }
    }
    // Set before the first failing return, so a caller that ignores the result reads 0;
    // WholeNumber relies on this.
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Nothing left to read: "", "-" and "$" all fail here.
    if (i == text.size()) return false;
    // Accumulate the magnitude in 64 bits; anything past the 32-bit range fails.
    constexpr int64_t kMaxMagnitude = int64_t{1} << 32;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (digit >= base) return false;
        magnitude = magnitude * base + digit;
        // Tested after each digit, so the next multiplication by 10 or 16 cannot overflow 64 bits,
        // however long the text.
        if (magnitude > kMaxMagnitude) return false;
    }
    int64_t result = negative ? -magnitude : magnitude;
    // Tested with the sign applied: "-2147483648" passes, "2147483648" and "$FFFFFFFF" fail.
    if (result < INT32_MIN || result > INT32_MAX) return false;
    value = static_cast<int32_t>(result);
    return true;
}

int32_t WholeNumber(std::string_view text) {
    int32_t value;
    ParseWholeNumber(text, value);
    return value;
}
