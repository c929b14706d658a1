/*
 * Asks the caller for a date on one screen row and reads what was typed. DateOrderPattern alone
 * decides the order of day, month and year; the prompt, DateInOrder and ParseTypedDate all follow
 * it, so a date is read in the order it is asked for. AskDate gathers the keys and leaves the
 * reading to ParseTypedDate. A year of one or two digits comes back as typed, marked short, and
 * needs FullYear to gain its century.
 */
#include "viewer/date_prompt.h"

#include <chrono>
#include <string>

#include "quorbel/ansi_control.h"
#include "quorbel/pipe_writer.h"
#include "quorbel/text_utils.h"
#include "viewer/menu_screen.h"
#include "viewer/viewer_settings.h"

namespace {

constexpr uint8_t kPromptRow = 23;
constexpr uint8_t kSpinDelayMs = 40;
// Enough for "31/12/2026" and a blank or two.
constexpr std::size_t kLongestDate = 12;
constexpr int kCentury = 100;

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsSeparator(char c) {
    return c == '/' || c == '.' || c == '-' || c == ' ';
}

// The prompt in the end prompt's colours: key letters light red, words red, the pattern
// white; what the caller types is white too.
Text PromptText() {
    Text prompt("|12G|04o |12t|04o |12d|04ate |15(");
    prompt.Append(DateOrderPattern());
    return prompt.Append(")|04: |15");
}

}  // namespace

// The letters must stay at positions 0, 2 and 4, where the callers look for them. A setting other
// than "D", "M" or "Y" gives Y/M/D.
const char* DateOrderPattern() {
    const Text& order = ViewerSettings.DateOrder;
    if (order == "D") return "D/M/Y";
    if (order == "M") return "M/D/Y";
    if (order == "Y") return "Y/D/M";
    return "Y/M/D";
}

// Numbers are not padded: 5 March 2024 in the order D/M/Y is "5/3/2024".
Text DateInOrder(int32_t year, uint16_t month, uint16_t day) {
    const char* pattern = DateOrderPattern();
    Text date;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i != 0) date.Append('/');
        const char which = pattern[2 * i];
        date.Append(std::to_string(which == 'Y' ? year : which == 'M' ? month : day));
    }
    return date;
}

// Takes three numbers with separators between them, then gives each its meaning by the pattern. In
// the order D/M/Y, "31.12.99" gives day 31, month 12 and year 99, marked short.
bool ParseTypedDate(std::string_view typed, TypedDate& date) {
    uint32_t parts[3] = {};
    std::size_t digits[3] = {};
    std::size_t part = 0;
    std::size_t p = 0;
    while (p < typed.size() && typed[p] == ' ') ++p;
    for (; part < 3; ++part) {
        while (p < typed.size() && IsDigit(typed[p])) {
            parts[part] = parts[part] * 10 + static_cast<uint32_t>(typed[p++] - '0');
            // Five digits at most keep a part to 99999, so the sum above cannot overflow.
            if (++digits[part] > 5) return false;
        }
        if (digits[part] == 0) return false;
        const std::size_t before = p;
        while (p < typed.size() && IsSeparator(typed[p])) ++p;
        // Separators may be mixed and repeated, but the first two numbers need at least one after
        // them; after the third they are optional.
        if (part < 2 && p == before) return false;
    }
    if (p != typed.size()) return false;
    const char* pattern = DateOrderPattern();
    uint32_t year = 0, month = 0, day = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const char which = pattern[2 * i];
        (which == 'Y' ? year : which == 'M' ? month : day) = parts[i];
        // Goes by the digits typed, not the value: "0024" is the year 24 itself.
        if (which == 'Y') date.ShortYear = digits[i] <= 2;
    }
    // Checked before the narrowing below, which would turn 70000 into 4464.
    if (year > UINT16_MAX) return false;
    using namespace std::chrono;
    const year_month_day calendar{std::chrono::year{static_cast<int>(year)},
                                  std::chrono::month{month}, std::chrono::day{day}};
    if (!calendar.ok()) return false;
    date.Year = static_cast<uint16_t>(year);
    date.Month = static_cast<uint16_t>(month);
    date.Day = static_cast<uint16_t>(day);
    return true;
}

// Picks the latest year with these last two digits that is not after the reference year: with
// 2026, 26 gives 2026 and 27 gives 1927. A reference below 100 has no earlier century to fall back
// on, so the year stays as typed.
uint16_t FullYear(const TypedDate& date, uint16_t reference_year) {
    if (!date.ShortYear || reference_year < kCentury) return date.Year;
    int year = reference_year / kCentury * kCentury + date.Year;
    if (year > reference_year) year -= kCentury;
    return static_cast<uint16_t>(year);
}

// False means either Escape or a text that is no date, an empty one included; the caller cannot
// tell which.
bool AskDate(TypedDate& date) {
    DoorGotoXY(1, kPromptRow);
    DoorClearEol();
    DoorWrite(CenterText(PromptText()));
    Text typed;
    for (;;) {
        const uint8_t key = SpinWaitKey(kSpinDelayMs);
        if (key == kEnter) break;
        if (key == kEscape) return false;
        if (key == kBackspace || key == kDelete) {
            // With nothing typed, the blanking below would eat into the prompt.
            if (typed.empty()) continue;
            typed.Truncate(typed.size() - 1);
            // The spinner's cell and the last character typed, blanked.
            DoorSend(" \x08\x08 \x08");
            continue;
        }
        const char c = static_cast<char>(key);
        // Other keys are dropped without an echo, so the screen and the text stay alike.
        if ((IsDigit(c) || IsSeparator(c)) && typed.size() < kLongestDate) {
            typed.Append(c);
            DoorSend(Text(std::string_view(&c, 1)));
        }
    }
    return ParseTypedDate(typed.view(), date);
}
