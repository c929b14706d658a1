/*
 * Cuts, trims, measures, centres and re-cases short texts, and turns numbers into text. Trimming
 * and case changes work on a by-value copy, while SplitAt shortens the caller's own text.
 * Measuring, and so centring, overwrites DoorState.PortStatus, which the serial layer also uses.
 */
#include "quorbel/text_utils.h"

#include <charconv>

#include "door/state/door_state.h"

// Repeated calls take fields off the front: "A;B" split at ';' gives "A" and leaves "B"; a leading
// delimiter gives an empty text.
Text SplitAt(char delimiter, Text& source) {
    std::string_view all = source.view();
    std::size_t p = all.find(delimiter);
    if (p == std::string_view::npos) {
        Text whole = source;
        source.Clear();
        return whole;
    }
    // Copied before the erase, because the view looks into source.
    Text before(all.substr(0, p));
    source.Erase(0, p + 1);
    return before;
}

Text TrimLeft(Text text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == ' ') ++n;
    text.Erase(0, n);
    return text;
}

Text TrimRight(Text text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    text.Truncate(n);
    return text;
}

Text Trim(Text text) {
    return TrimRight(TrimLeft(text));
}

// "|14Hi" has size 5 and gives 2; a lone "|" gives 254.
uint8_t VisibleLength(const Text& text) {
    // Every bar counts as the start of a three-character pipe code; the count wraps at 256.
    uint8_t count = static_cast<uint8_t>(text.size());
    for (DoorState.PortStatus = 0; DoorState.PortStatus < text.size(); ++DoorState.PortStatus) {
        if (text[DoorState.PortStatus] == '|') count = static_cast<uint8_t>(count - 3);
    }
    return count;
}

Text CenterText(const Text& text) {
    // A visible length of 2 gives 39 blanks; from 80 up, none are added.
    int pad = 40 - VisibleLength(text) / 2;
    Text result;
    for (int i = 0; i < pad; ++i) result.Append(' ');
    return result.Append(text.view());
}

Text UpperCase(Text text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 0x20);
    }
    return text;
}

Text LowerCase(Text text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] + 0x20);
    }
    return text;
}

namespace {
// Room for a minus sign and the ten digits of the widest 32-bit value.
constexpr std::size_t kNumberDigits = 11;

Text NumberToText(int32_t value) {
    char digits[kNumberDigits];
    const auto result = std::to_chars(digits, digits + kNumberDigits, value);
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    DoorState.NumberText.Assign(
        std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    return DoorState.NumberText;
}
}  // namespace

Text IntToText(int16_t value) {
    return NumberToText(value);
}
// Widening to 32 bits keeps 65535 positive.
Text IntToText(uint16_t value) {
    return NumberToText(value);
}
Text IntToText(int32_t value) {
    return NumberToText(value);
}
