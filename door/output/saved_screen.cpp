#include "door/output/saved_screen.h"

#include <string>

#include "door/output/ansi_control.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
// A run of untouched cells longer than this is passed with a cursor placement, which costs
// about as many bytes.
constexpr int kLongestBlankRun = 7;

uint8_t ForeOf(uint8_t attr) {
    return attr & 0x0F;
}
uint8_t BackOf(uint8_t attr) {
    return (attr >> 4) & 0x07;
}

// What came from outside is shown, never obeyed: a control byte on the screen (a key
// echoed in the chat) goes out as a blank.
char Shown(uint8_t ch) {
    return static_cast<char>(ch < kFirstPrintable || ch == kDelete ? kBlank : ch);
}

const Cell& CellAt(const SavedScreen& copy, int column, int row) {
    return copy.cells[row - 1][column - 1];
}

// A blank on black: what the caller's screen shows after the erase.
bool Untouched(const Cell& cell) {
    return Shown(cell.ch) == kBlank && BackOf(cell.attr) == 0;
}

// The caller's drawing colours while the repaint builds its bytes.
struct Pen {
    uint8_t fore, back;
};

// The door's own colour sequences, only where the colour changes; a blank shows its
// background alone.
void ChangePen(std::string& out, Pen& pen, uint8_t fore, uint8_t back, bool blank) {
    if (blank) fore = pen.fore;
    if (fore != pen.fore) {
        out += ForegroundSequence(fore, back).view();
        pen.fore = fore;
        if (fore < 8) pen.back = back;  // a dim colour states the background too
    }
    if (back != pen.back) {
        out += BackgroundSequence(back).view();
        pen.back = back;
    }
}

void PaintCell(std::string& out, Pen& pen, const Cell& cell) {
    const char ch = Shown(cell.ch);
    ChangePen(out, pen, ForeOf(cell.attr), BackOf(cell.attr), ch == static_cast<char>(kBlank));
    out += ch;
}

// One row, from its first to its last cell that the erase did not already leave right;
// a long run of untouched cells on the way is jumped over.
void PaintRow(std::string& out, Pen& pen, const SavedScreen& copy, int row) {
    const TextWindow& w = copy.window;
    int last = w.right;
    // The bottom right cell is left out: on ANSI-BBS terminals writing it scrolls.
    if (row == w.bottom) --last;
    while (last >= w.left && Untouched(CellAt(copy, last, row))) --last;
    int column = w.left;
    bool placed = false;
    while (column <= last) {
        // Untouched cells before the next one to draw (the last cell is one).
        int run = 0;
        while (Untouched(CellAt(copy, column + run, row))) ++run;
        if (!placed || run > kLongestBlankRun) {
            column += run;
            out += CursorSequence(row - w.top + 1, column - w.left + 1, 'H').view();
            placed = true;
            run = 0;
        }
        // The short run drawn as blanks, then the cell after it.
        for (const int end = column + run; column <= end; ++column) {
            PaintCell(out, pen, CellAt(copy, column, row));
        }
    }
}

std::string AnsiRepaint(const SavedScreen& copy) {
    // A known pen first: the erase fills the screen with its background.
    Pen pen{7, 0};
    std::string out = ForegroundSequence(pen.fore, pen.back).str();
    out += "\x1B[2J";
    for (int row = copy.window.top; row <= copy.window.bottom; ++row) {
        PaintRow(out, pen, copy, row);
    }
    out += CursorSequence(copy.cursor_y - copy.window.top + 1, copy.cursor_x - copy.window.left + 1,
                          'H')
               .view();
    ChangePen(out, pen, ForeOf(copy.attr), BackOf(copy.attr), false);
    return out;
}

// Without ANSI the caller's screen is running text: the window's rows as lines, from the
// first that holds anything to the cursor's, which ends at the cursor.
std::string PlainRepaint(const SavedScreen& copy) {
    const TextWindow& w = copy.window;
    auto blank_row = [&](int row) {
        for (int column = w.left; column <= w.right; ++column) {
            if (Shown(CellAt(copy, column, row).ch) != kBlank) return false;
        }
        return true;
    };
    int row = w.top;
    while (row < copy.cursor_y && blank_row(row)) ++row;
    std::string out;
    for (; row <= copy.cursor_y; ++row) {
        std::string line;
        const int end = row == copy.cursor_y ? copy.cursor_x - 1 : w.right;
        for (int column = w.left; column <= end; ++column) {
            line += Shown(CellAt(copy, column, row).ch);
        }
        if (row == copy.cursor_y) {
            out += line;
        } else {
            line.erase(line.find_last_not_of(' ') + 1);
            out += line + "\r\n";
        }
    }
    return out;
}

}  // namespace

SavedScreen DoorSaveScreen() {
    // The console's cursor questions also put a window or cursor that is out of place
    // (video memory is anybody's) back in order.
    const int column = ConsoleColumn();
    const int row = ConsoleRow();
    const ScreenState& screen = TheScreen();
    SavedScreen copy{};
    copy.window = screen.window;
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenColumns; ++x) copy.cells[y - 1][x - 1] = VideoCell(x, y);
    }
    copy.cursor_x = static_cast<uint8_t>(screen.window.left + column - 1);
    copy.cursor_y = static_cast<uint8_t>(screen.window.top + row - 1);
    copy.attr = screen.attr;
    copy.current_fore = DoorState.CurrentFore;
    copy.current_back = DoorState.CurrentBack;
    copy.line_count = DoorState.LineCount;
    return copy;
}

void DoorRepaintScreen(const SavedScreen& copy) {
    const TextWindow& w = copy.window;
    for (int row = w.top; row <= w.bottom; ++row) {
        for (int column = w.left; column <= w.right; ++column) {
            const Cell& cell = CellAt(copy, column, row);
            VideoPutCell(column, row, cell.ch, cell.attr);
        }
    }
    ConsoleGotoXY(copy.cursor_x - w.left + 1, copy.cursor_y - w.top + 1);
    ConsoleAttr() = copy.attr;
    DoorState.CurrentFore = copy.current_fore;
    DoorState.CurrentBack = copy.current_back;
    DoorState.LineCount = copy.line_count;
    if (DoorState.LocalMode != 0) return;
    FossilSend(DoorState.AnsiOn != 0 ? AnsiRepaint(copy) : PlainRepaint(copy));
}
