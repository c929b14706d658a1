// Time accounting, the inactivity limit and the status line on row 25.
#include "door/call/status_line.h"

#include "door/call/multitasker.h"
#include "door/output/pipe_writer.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/screen.h"
#include "quorbel/text_utils.h"

namespace {

constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerDay = 86400;

constexpr uint8_t kStatusRow = 25;
constexpr uint8_t kSeparatorColour = 3;  // cyan
constexpr uint8_t kMinutesColumn = 73;

// How long a text that tells the caller why the door ends stays on the screen before the
// line goes back to the BBS, which may clear the screen at once.
constexpr uint32_t kClosingTextReadMs = 2000;

// The cursor shape of the normal underline cursor, in scan lines.
constexpr uint8_t kCursorStart = 6;
constexpr uint8_t kCursorEnd = 7;

int32_t SecondsOfDay(int32_t hour, int32_t minute, int32_t second) {
    return hour * kSecondsPerHour + minute * kSecondsPerMinute + second;
}

int32_t SecondsNow() {
    TimeOfDay now = GetTimeOfDay();
    return SecondsOfDay(now.hour, now.minute, now.second);
}

// The fixed parts of row 25, in the order that lets later items cover earlier ones.
void DrawFrame() {
    const uint8_t fore = DoorState.StatusFore;
    const uint8_t back = DoorState.StatusBack;
    StatusWrite(1, kStatusRow, Text(std::string(80, ' ')), fore, back);
    StatusWrite(1, kStatusRow, Text(" Node #") + IntToText(uint16_t{DoorState.NodeNumber}), fore,
                back);
    StatusWrite(10, kStatusRow, "\xFA", kSeparatorColour, back);
    StatusWrite(12, kStatusRow, DoorState.UserName, fore, back);
    StatusWrite(43, kStatusRow, " \xFA ", kSeparatorColour, back);
    StatusWrite(46, kStatusRow, "ALT-C to Chat", fore, back);
    StatusWrite(59, kStatusRow, " \xFA ", kSeparatorColour, back);
    StatusWrite(62, kStatusRow, "Time Left:", fore, back);
}

// The minutes field keeps columns 73 to 79; a count it cannot show leaves it as it was.
void DrawMinutesLeft() {
    const int16_t left = DoorMinutesLeft();
    Text field = IntToText(left);
    if (left >= 0 && left <= 9) {
        field += "  mins";
    } else if (left >= 10 && left <= 99) {
        field += " mins";
    } else if (left >= 100 && left <= 999) {
        field += "mins";
    } else {
        return;
    }
    StatusWrite(kMinutesColumn, kStatusRow, field, DoorState.StatusFore, DoorState.StatusBack);
}

// After the closing text: once the line has taken every byte of it, the door lingers so
// that it can be read. A key from either side or the caller hanging up ends the wait.
void LetTheClosingTextBeRead() {
    const bool caller = DoorState.LocalMode == 0;
    if (caller) FossilFlushOutput();
    Clock& clock = GetClock();
    const uint64_t until = clock.MonotonicMs() + kClosingTextReadMs;
    for (uint64_t now = clock.MonotonicMs(); now < until; now = clock.MonotonicMs()) {
        if (caller && (!FossilCarrier() || FossilCharReady())) return;
        if (ConsoleKeyWaiting()) return;
        PlatformIdle(static_cast<uint32_t>(until - now));
    }
}

[[noreturn]] void OutOfTime() {
    DoorState.EndReason = kEndOutOfTime;
    NormalCursor();
    // The text starts a line of its own, wherever the wait left the cursor.
    if (DoorState.OutOfTimeText.empty()) {
        if (ConsoleColumn() != 1) ConsoleLineEnd();
        ConsoleWrite("You ran out of time!");
        ConsoleLineEnd();
    } else {
        if (ConsoleColumn() != 1) DoorNewLine();
        DoorWriteLn(DoorState.OutOfTimeText);
    }
    DoorNewLine();
    LetTheClosingTextBeRead();
    Halt(0);
}

}  // namespace

void ElapsedTime(int32_t now_hour, int32_t now_minute, int32_t now_second, int32_t start_hour,
                 int32_t start_minute, int32_t start_second, int16_t& hours, int16_t& minutes,
                 int16_t& seconds) {
    // Midnight rule: only the hours are compared.
    if (now_hour < start_hour) now_hour += 24;
    int32_t difference = SecondsOfDay(now_hour, now_minute, now_second) -
                         SecondsOfDay(start_hour, start_minute, start_second);
    hours = static_cast<int16_t>(difference >= kSecondsPerHour ? difference / kSecondsPerHour : 0);
    difference -= difference / kSecondsPerHour * kSecondsPerHour;
    minutes =
        static_cast<int16_t>(difference >= kSecondsPerMinute ? difference / kSecondsPerMinute : 0);
    difference -= difference / kSecondsPerMinute * kSecondsPerMinute;
    seconds = static_cast<int16_t>(difference);
}

uint16_t DoorMinutesUsed() {
    TimeOfDay now = GetTimeOfDay();
    int16_t hours, minutes, seconds;
    ElapsedTime(now.hour, now.minute, now.second, DoorState.StartHour, DoorState.StartMinute,
                DoorState.StartSecond, hours, minutes, seconds);
    return static_cast<uint16_t>(hours * 60 + minutes);
}

int16_t DoorMinutesLeft() {
    return static_cast<int16_t>(DoorState.MinutesAllowed - DoorMinutesUsed());
}

void MarkActivity() {
    DoorState.LastActivity = SecondsNow();
}

int32_t IdleSeconds() {
    int32_t now = SecondsNow();
    if (now / kSecondsPerHour < DoorState.LastActivity / kSecondsPerHour) now += kSecondsPerDay;
    return now - DoorState.LastActivity;
}

void DoorCheckIdle() {
    // The limit in seconds is a 16-bit signed number.
    const auto limit = static_cast<int16_t>(DoorState.IdleLimitMinutes * 60);
    if (IdleSeconds() < limit) return;
    DoorState.EndReason = kEndInactivity;
    DoorNewLine();
    DoorWriteLn(Text("|16|12No activity in |11") + IntToText(DoorState.IdleLimitMinutes) +
                "|12 minutes - quitting!");
    LetTheClosingTextBeRead();
    Halt(0);
}

void DoorStatusLine() {
    if (DoorState.StatusNeedsFrame != 0) {
        DrawFrame();
        DoorState.StatusNeedsFrame = 0;
    }
    DrawMinutesLeft();
    if (DoorMinutesLeft() < DoorState.LowTimeLimit && DoorState.TimeCheckOn != 0) OutOfTime();
    GiveTimeSlice();
}

void StatusWrite(uint8_t column, uint8_t row, const Text& text, uint8_t fore, uint8_t back) {
    // Video memory is one run of 80 x 25 cells: text runs on into the next row, and
    // nothing is written past the last cell of the screen.
    const uint8_t attr = static_cast<uint8_t>(back * 16 + fore);
    int cell = (row - 1) * kScreenColumns + (column - 1);
    for (std::size_t i = 0; i < text.size(); ++i, ++cell) {
        if (cell < 0) continue;
        if (cell >= kScreenColumns * kScreenRows) break;
        VideoPutCell(cell % kScreenColumns + 1, cell / kScreenColumns + 1, text.at(i), attr);
    }
}

void NormalCursor() {
    ConsoleCursorShape(kCursorStart, kCursorEnd);
}
