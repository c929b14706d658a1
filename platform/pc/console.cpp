// The local console: text output in the window of the emulated screen, line input, the
// keyboard with its extended keys, and the break key.
#include "platform/pc/console.h"

#include <csignal>

#include "platform/pc/clock.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kBel = 0x07;
// DOS line input allows 127 bytes with the Enter; 126 characters of text.
constexpr std::size_t kReadLineMax = 126;
// A key wait sleeps at most this long between looks at the keyboard.
constexpr uint32_t kKeyWaitStepMs = 50;
constexpr int kBreakExitCode = 255;

// Set from the signal handler, so only a sig_atomic_t.
volatile std::sig_atomic_t break_requested = 0;
volatile std::sig_atomic_t break_seen = 0;
// The scan code half of an extended key, waiting for the next ConsoleGetKey.
int pending_scan = -1;

// --- The window: the one place that clamps, moves the cursor, wraps and scrolls. ---

bool WindowValid(const TextWindow& w) {
    return w.left >= 1 && w.top >= 1 && w.left <= w.right && w.top <= w.bottom &&
           w.right <= kScreenColumns && w.bottom <= kScreenRows;
}

// Brings window and cursor into a consistent state (the screen is public memory,
// so anything may have been stored there) and returns the screen.
ScreenState& Screen() {
    ScreenState& s = TheScreen();
    if (!WindowValid(s.window)) s.window = TextWindow{};
    const TextWindow& w = s.window;
    if (s.cursor_x < w.left) s.cursor_x = w.left;
    if (s.cursor_x > w.right) s.cursor_x = w.right;
    if (s.cursor_y < w.top) s.cursor_y = w.top;
    if (s.cursor_y > w.bottom) s.cursor_y = w.bottom;
    return s;
}

void LineFeed(ScreenState& s) {
    if (s.cursor_y < s.window.bottom) {
        ++s.cursor_y;
    } else {
        VideoScrollUp(s.window, Cell{' ', s.attr});
    }
}

void PutGlyph(ScreenState& s, uint8_t ch) {
    VideoPutCell(s.cursor_x, s.cursor_y, ch, s.attr);
    if (s.cursor_x < s.window.right) {
        ++s.cursor_x;
        return;
    }
    s.cursor_x = s.window.left;
    LineFeed(s);
}

void WriteByte(ScreenState& s, uint8_t ch) {
    switch (ch) {
        case kCr:
            s.cursor_x = s.window.left;
            break;
        case kLf:
            LineFeed(s);
            break;
        case kBs:
            if (s.cursor_x > s.window.left) --s.cursor_x;
            break;
        case kBel:
            GetConsoleBackend().Bell();
            break;
        default:
            PutGlyph(s, ch);
            break;
    }
}

bool IsGlyph(uint8_t ch) {
    constexpr uint32_t kControls = 1u << kCr | 1u << kLf | 1u << kBs | 1u << kBel;
    return ch >= 32 || ((kControls >> ch) & 1u) == 0;
}

// A run of glyphs: the part that fits before the window's right edge goes into the row in
// one go, then the cursor wraps as PutGlyph would have wrapped it, and so on.
void PutGlyphs(ScreenState& s, const char* glyphs, std::size_t n) {
    while (n > 0) {
        const std::size_t room = static_cast<std::size_t>(s.window.right - s.cursor_x + 1);
        const std::size_t count = n < room ? n : room;
        MarkRowWritten(s, s.cursor_y);
        Cell* cell = &s.cells[s.cursor_y - 1][s.cursor_x - 1];
        for (std::size_t i = 0; i < count; ++i) {
            cell[i] = Cell{static_cast<uint8_t>(glyphs[i]), s.attr};
        }
        glyphs += count;
        n -= count;
        if (count < room) {
            s.cursor_x = static_cast<uint8_t>(s.cursor_x + count);
        } else {
            s.cursor_x = s.window.left;
            LineFeed(s);
        }
    }
}

void WriteBytes(std::string_view text) {
    ScreenState& s = Screen();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && IsGlyph(static_cast<uint8_t>(text[end]))) ++end;
        if (end > i) {
            PutGlyphs(s, text.data() + i, end - i);
            i = end;
        } else {
            WriteByte(s, static_cast<uint8_t>(text[i++]));
        }
    }
}

// --- The break key. ---

void CheckBreak() {
    if (break_requested == 0) return;
    break_requested = 0;
    TheKeyBuffer().Clear();
    pending_scan = -1;
    WriteBytes("^C\r\n");
    Halt(kBreakExitCode);
}

// --- Line input. ---

// Rubs out the last character typed, also when it stands at the end of the row above
// (the line wrapped there).
void ReadLineBackspace(Text& line) {
    if (line.empty()) return;
    line.Truncate(line.size() - 1);
    if (ConsoleColumn() > 1 || ConsoleRow() == 1) {
        ConsoleWrite("\b \b");
        return;
    }
    const TextWindow& w = TheScreen().window;
    const int last_column = w.right - w.left + 1;
    const int row = ConsoleRow() - 1;
    ConsoleGotoXY(last_column, row);
    ConsoleWrite(' ');
    ConsoleGotoXY(last_column, row);
}

void ReadLineChar(Text& line, uint8_t key) {
    if (key < 0x20 || line.size() >= kReadLineMax) return;
    line.Append(static_cast<char>(key));
    ConsoleWrite(static_cast<char>(key));
}

}  // namespace

void ConsoleWrite(std::string_view text) {
    CheckBreak();
    WriteBytes(text);
}

void ConsoleWrite(char ch) {
    ConsoleWrite(std::string_view(&ch, 1));
}

void ConsoleLineEnd() {
    ConsoleWrite("\r\n");
}

void ConsoleClear() {
    ScreenState& s = Screen();
    for (int row = s.window.top; row <= s.window.bottom; ++row) {
        VideoFill(row, s.window.left, s.window.right, Cell{' ', s.attr});
    }
    s.cursor_x = s.window.left;
    s.cursor_y = s.window.top;
}

void ConsoleClearEol() {
    ScreenState& s = Screen();
    VideoFill(s.cursor_y, s.cursor_x, s.window.right, Cell{' ', s.attr});
}

void ConsoleGotoXY(int column, int row) {
    ScreenState& s = Screen();
    const int width = s.window.right - s.window.left + 1;
    const int height = s.window.bottom - s.window.top + 1;
    if (column < 1 || column > width || row < 1 || row > height) return;
    s.cursor_x = static_cast<uint8_t>(s.window.left + column - 1);
    s.cursor_y = static_cast<uint8_t>(s.window.top + row - 1);
}

int ConsoleColumn() {
    ScreenState& s = Screen();
    return s.cursor_x - s.window.left + 1;
}

int ConsoleRow() {
    ScreenState& s = Screen();
    return s.cursor_y - s.window.top + 1;
}

void ConsoleSetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || left > right || top > bottom || right > kScreenColumns ||
        bottom > kScreenRows) {
        return;
    }
    ScreenState& s = TheScreen();
    s.window = TextWindow{static_cast<uint8_t>(left), static_cast<uint8_t>(top),
                          static_cast<uint8_t>(right), static_cast<uint8_t>(bottom)};
    s.cursor_x = s.window.left;
    s.cursor_y = s.window.top;
}

void ConsoleSetFore(uint8_t colour) {
    uint8_t& attr = TheScreen().attr;
    attr = static_cast<uint8_t>((attr & 0x70) | (colour & 0x0F));
}

void ConsoleSetBack(uint8_t colour) {
    uint8_t& attr = TheScreen().attr;
    attr = static_cast<uint8_t>((attr & 0x8F) | ((colour % 8) << 4));
}

uint8_t& ConsoleAttr() {
    return TheScreen().attr;
}

bool ConsoleKeyWaiting() {
    CheckBreak();
    if (pending_scan >= 0) return true;
    GetConsoleBackend().PollKeys(TheKeyBuffer());
    return !TheKeyBuffer().Empty();
}

uint8_t ConsoleGetKey() {
    while (!ConsoleKeyWaiting()) PlatformIdle(kKeyWaitStepMs);
    if (pending_scan >= 0) {
        uint8_t scan = static_cast<uint8_t>(pending_scan);
        pending_scan = -1;
        return scan;
    }
    KeyStroke key = TheKeyBuffer().Pop();
    if (key.ch == 0) pending_scan = key.scan;
    return key.ch;
}

bool ConsoleHasKeyboard() {
    return GetConsoleBackend().HasKeyboard();
}

Text ConsoleReadLine() {
    Text line;
    for (;;) {
        while (!ConsoleKeyWaiting()) {
            if (!ConsoleHasKeyboard()) return line;  // no Enter will ever come
            PlatformIdle(kKeyWaitStepMs);
        }
        uint8_t key = ConsoleGetKey();
        if (key == 0) {
            ConsoleGetKey();  // the scan code of an extended key: no editing use
        } else if (key == kCr) {
            ConsoleLineEnd();
            return line;
        } else if (key == kBs) {
            ReadLineBackspace(line);
        } else {
            ReadLineChar(line, key);
        }
    }
}

void ConsoleDelay(uint32_t ms) {
    CheckBreak();
    PlatformDelay(ms);
    CheckBreak();
}

void ConsoleTone(unsigned hz) {
    GetConsoleBackend().Tone(hz);
}

void ConsoleToneOff() {
    GetConsoleBackend().ToneOff();
}

void ConsoleCursorShape(uint8_t start, uint8_t end) {
    TheScreen().cursor_start = start;
    TheScreen().cursor_end = end;
}

void ConsoleRequestBreak() {
    break_requested = 1;
    break_seen = 1;
}

bool ConsoleBreakPending() {
    return break_requested != 0;
}

bool ConsoleBreakSeen() {
    return break_seen != 0;
}

void ResetConsole() {
    ResetScreen();
    TheKeyBuffer().Clear();
    pending_scan = -1;
    break_requested = 0;
    break_seen = 0;
}
