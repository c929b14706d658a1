// The terminal renderer: video memory cells to UTF-8 glyphs and colour sequences.
#include "platform/terminal/terminal_painter.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/pc_colour.h"
#include "platform/terminal/cp437.h"

namespace {

constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kBrightBit = 0x08;
// Bit 5 of the cursor's start line hides the cursor (video BIOS function 01h).
constexpr uint8_t kCursorHiddenBit = 0x20;

}  // namespace

TerminalPainter::TerminalPainter(TerminalCaps caps) : caps_(std::move(caps)) {
    for (int colour = 0; colour < 16; ++colour)
        foreground_[colour] = FormatCap(caps_.setaf, colour);
    for (int colour = 0; colour < 8; ++colour) background_[colour] = FormatCap(caps_.setab, colour);
}

void TerminalPainter::Invalidate() {
    drawn_valid_ = false;
    row_ = column_ = -1;
    pen_ = Pen{};
    cursor_visible_ = -1;
}

std::string TerminalPainter::Paint(const ScreenState& screen, int rows, int columns) {
    out_.clear();
    const int visible_rows = std::min(rows, kScreenRows);
    const int visible_columns = std::min(columns, kScreenColumns);
    for (int row = 0; row < visible_rows; ++row) {
        if (drawn_valid_ && visible_columns > 0 &&
            std::memcmp(drawn_[row], screen.cells[row], visible_columns * sizeof(Cell)) == 0) {
            continue;  // the row as drawn
        }
        for (int column = 0; column < visible_columns; ++column) {
            const Cell cell = screen.cells[row][column];
            if (drawn_valid_ && drawn_[row][column] == cell) continue;
            if (Skipped(row, column, rows, columns)) continue;
            PutCell(row, column, cell, columns);
        }
    }
    drawn_valid_ = true;
    PlaceCursor(screen, rows, columns);
    return out_;
}

// Writing the terminal's bottom-right cell scrolls it when the terminal wraps at once.
bool TerminalPainter::Skipped(int row, int column, int rows, int columns) const {
    const bool scrolls = caps_.am && !caps_.xenl;
    return scrolls && row == rows - 1 && column == columns - 1;
}

void TerminalPainter::PutCell(int row, int column, Cell cell, int columns) {
    MoveTo(row, column);
    SetAttribute(cell.attr);
    AppendUtf8(out_, Cp437ToUnicode(cell.ch));
    drawn_[row][column] = cell;
    // After the last column terminals differ (pending wrap or not): position unknown.
    column_ = column + 1 < columns ? column + 1 : -1;
    if (column_ < 0) row_ = -1;
}

void TerminalPainter::MoveTo(int row, int column) {
    if (row == row_ && column == column_) return;
    out_ += CursorTo(row, column);
    row_ = row;
    column_ = column;
}

const std::string& TerminalPainter::CursorTo(int row, int column) {
    std::string& cup = cursor_to_[row][column];
    if (cup.empty()) cup = FormatCap(caps_.cup, row, column);
    return cup;
}

// attr: background x 16 + foreground, bit 7 blink. With fewer than 16 colours the bright
// foregrounds 8-15 are bold on colours 0-7. Bold and blink can only be switched off by
// switching every attribute off, which resets the colours too.
void TerminalPainter::SetAttribute(uint8_t attr) {
    const uint8_t fore = attr & 0x0F;
    Pen want;
    want.known = true;
    want.background = SwapRedBlue((attr >> 4) & 0x07);
    if (caps_.colours >= 16) {
        want.foreground = SwapRedBlue(fore);
    } else {
        want.foreground = SwapRedBlue(fore & 0x07);
        want.bold = (fore & kBrightBit) != 0 && !caps_.bold.empty();
    }
    want.blink = (attr & kBlinkBit) != 0 && !caps_.blink.empty();

    if (!pen_.known || (pen_.bold && !want.bold) || (pen_.blink && !want.blink)) {
        out_ += caps_.sgr0;
        pen_ = Pen{};
        pen_.known = true;
    }
    if (want.bold && !pen_.bold) out_ += caps_.bold;
    if (want.blink && !pen_.blink) out_ += caps_.blink;
    if (caps_.colours > 0) {
        if (want.foreground != pen_.foreground) out_ += foreground_[want.foreground];
        if (want.background != pen_.background) out_ += background_[want.background];
    }
    pen_ = want;
}

void TerminalPainter::PlaceCursor(const ScreenState& screen, int rows, int columns) {
    program_row_ = screen.cursor_y - 1;
    program_column_ = screen.cursor_x - 1;
    const int visible = (screen.cursor_start & kCursorHiddenBit) == 0 ? 1 : 0;
    if (visible && rows > 0 && columns > 0) {
        const int row = std::clamp(screen.cursor_y - 1, 0, std::min(rows, kScreenRows) - 1);
        const int column =
            std::clamp(screen.cursor_x - 1, 0, std::min(columns, kScreenColumns) - 1);
        MoveTo(row, column);
    }
    if (visible != cursor_visible_) {
        out_ += visible ? caps_.cnorm : caps_.civis;
        cursor_visible_ = visible;
    }
}

std::string TerminalPainter::Finish(int rows, int columns) {
    out_.clear();
    out_ += caps_.sgr0;
    out_ += caps_.op;
    out_ += caps_.cnorm;
    pen_ = Pen{};
    cursor_visible_ = 1;
    if (rows > 0 && columns > 0) {
        const int next = program_column_ == 0 ? program_row_ : program_row_ + 1;
        if (next < rows) {
            out_ += FormatCap(caps_.cup, next, 0);
        } else {
            out_ += FormatCap(caps_.cup, rows - 1, 0);
            out_ += "\r\n";  // the cursor stood on the last line: make a line under it
        }
    }
    row_ = column_ = -1;
    return out_;
}
