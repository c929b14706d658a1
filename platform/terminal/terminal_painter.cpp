// The terminal renderer: video memory cells to UTF-8 glyphs and colour sequences.
#include "platform/terminal/terminal_painter.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/pc_colour.h"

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
    std::string utf8;
    for (int byte = 0; byte < 256; ++byte) {
        utf8.clear();
        AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(byte)));
        Glyph& glyph = glyphs_[byte];
        glyph.size = static_cast<uint8_t>(std::min(utf8.size(), sizeof glyph.bytes));
        std::memcpy(glyph.bytes, utf8.data(), glyph.size);
    }
}

void TerminalPainter::Invalidate() {
    drawn_valid_ = false;
    row_ = column_ = -1;
    pen_ = Pen{};
    pen_attr_ = -1;
    cursor_visible_ = -1;
}

std::string TerminalPainter::Paint(const ScreenState& screen, int rows, int columns) {
    out_.clear();
    if (rows != painted_rows_ || columns != painted_columns_) Invalidate();
    painted_rows_ = rows;
    painted_columns_ = columns;
    PlanView(screen, rows);
    const int visible_columns = std::clamp(columns, 0, kScreenColumns);
    // Rows the screen has not written since the last Paint are as drawn, when it is the
    // same screen shown the same way; the others are compared with the picture drawn.
    const bool stamps_hold = drawn_valid_ && &screen == painted_screen_ &&
                             screen.stamp >= painted_stamp_ && visible_columns == drawn_columns_;
    // The whole screen as drawn (the usual case between two frames): nothing written since,
    // or one comparison.
    const bool whole_screen = view_rows_ == kScreenRows && visible_columns == kScreenColumns &&
                              shown_[0] == 0 && shown_[kScreenRows - 1] == kScreenRows - 1;
    const bool same_view = std::equal(shown_, shown_ + view_rows_, painted_shown_);
    const bool unchanged = stamps_hold ? screen.stamp == painted_stamp_ && same_view
                                       : drawn_valid_ && whole_screen &&
                                             std::memcmp(drawn_, screen.cells, sizeof drawn_) == 0;
    for (int row = 0; row < view_rows_ && !unchanged; ++row) {
        if (stamps_hold && shown_[row] == painted_shown_[row] &&
            screen.row_stamp[shown_[row]] <= painted_stamp_) {
            continue;  // not written since it was drawn
        }
        const Cell* line = screen.cells[shown_[row]];
        if (drawn_valid_ && visible_columns > 0 &&
            std::memcmp(drawn_[row], line, visible_columns * sizeof(Cell)) == 0) {
            continue;  // the row as drawn
        }
        PaintRow(row, line, visible_columns, rows, columns);
    }
    painted_screen_ = &screen;
    painted_stamp_ = screen.stamp;
    std::copy(std::begin(shown_), std::end(shown_), std::begin(painted_shown_));
    drawn_valid_ = true;
    drawn_columns_ = visible_columns;
    PlaceCursor(screen, columns);
    return out_;
}

// The cells of a row that differ from the picture drawn: only the stretch from the first
// to the last changed cell is looked at cell by cell.
void TerminalPainter::PaintRow(int row, const Cell* line, int visible_columns, int rows,
                               int columns) {
    int first = 0, end = visible_columns;
    if (drawn_valid_) {
        while (first < end && drawn_[row][first] == line[first]) ++first;
        while (end > first && drawn_[row][end - 1] == line[end - 1]) --end;
    }
    for (int column = first; column < end; ++column) {
        const Cell cell = line[column];
        if (drawn_valid_ && drawn_[row][column] == cell) continue;
        if (Skipped(row, column, rows, columns)) continue;
        PutCell(row, column, cell, columns);
    }
}

// Which screen row each terminal row shows. Row 25 is the status line when the text
// window leaves it out; a terminal of fewer than 25 rows keeps it on its last row and
// shows as many rows of the rest as fit: from the top, or ending at the cursor's row when
// the cursor is further down.
void TerminalPainter::PlanView(const ScreenState& screen, int rows) {
    const bool has_status = screen.window.bottom >= 1 && screen.window.bottom < kScreenRows;
    rows = std::max(rows, 0);
    if (rows >= kScreenRows) {
        view_rows_ = kScreenRows;
        for (int row = 0; row < kScreenRows; ++row) shown_[row] = row;
        status_row_ = has_status ? kScreenRows - 1 : -1;
        return;
    }
    view_rows_ = rows;
    status_row_ = has_status && rows > 0 ? rows - 1 : -1;
    const int region = has_status ? kScreenRows - 1 : kScreenRows;
    const int room = has_status ? rows - 1 : rows;
    if (room > 0) {
        const int cursor = std::clamp(screen.cursor_y - 1, 0, region - 1);
        const int top = std::clamp(cursor - room + 1, 0, region - room);
        for (int row = 0; row < room; ++row) shown_[row] = top + row;
    }
    if (status_row_ >= 0) shown_[status_row_] = kScreenRows - 1;
}

int TerminalPainter::TerminalRowOf(int screen_row) const {
    for (int row = 0; row < view_rows_; ++row) {
        if (shown_[row] == screen_row) return row;
    }
    return -1;
}

// Writing the terminal's bottom-right cell scrolls it when the terminal wraps at once.
bool TerminalPainter::Skipped(int row, int column, int rows, int columns) const {
    const bool scrolls = caps_.am && !caps_.xenl;
    return scrolls && row == rows - 1 && column == columns - 1;
}

void TerminalPainter::PutCell(int row, int column, Cell cell, int columns) {
    MoveTo(row, column);
    if (cell.attr != pen_attr_) SetAttribute(cell.attr);
    const Glyph& glyph = glyphs_[cell.ch];
    out_.append(glyph.bytes, glyph.size);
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
    pen_attr_ = attr;
}

void TerminalPainter::PlaceCursor(const ScreenState& screen, int columns) {
    program_row_ = TerminalRowOf(std::clamp(screen.cursor_y - 1, 0, kScreenRows - 1));
    program_column_ = screen.cursor_x - 1;
    const int visible = (screen.cursor_start & kCursorHiddenBit) == 0 ? 1 : 0;
    if (visible && view_rows_ > 0 && columns > 0) {
        // Off the view (a one-row terminal that shows only the status line): its last row.
        const int row = program_row_ >= 0 ? program_row_ : view_rows_ - 1;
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
    pen_attr_ = -1;
    cursor_visible_ = 1;
    if (rows > 0 && columns > 0) {
        const int status = status_row_ >= 0 ? std::min(status_row_, rows - 1) : -1;
        if (status >= 0) ClearRow(status, rows, columns);
        int next = 0;
        if (program_row_ >= 0) next = program_column_ == 0 ? program_row_ : program_row_ + 1;
        next = std::max(next, LastOutputRow(status >= 0 ? status : rows) + 1);
        if (status >= 0 && next >= status) {
            out_ += FormatCap(caps_.cup, status, 0);  // the cleared status row
        } else if (next < rows) {
            out_ += FormatCap(caps_.cup, next, 0);
        } else {
            out_ += FormatCap(caps_.cup, rows - 1, 0);
            out_ += "\r\n";  // the output reached the last line: make a line under it
        }
    }
    row_ = column_ = -1;
    return out_;
}

// The lowest terminal row above limit that shows anything but blanks on black (-1: none
// known).
int TerminalPainter::LastOutputRow(int limit) const {
    if (!drawn_valid_) return -1;
    for (int row = std::min(limit, view_rows_) - 1; row >= 0; --row) {
        for (int column = 0; column < drawn_columns_; ++column) {
            const Cell cell = drawn_[row][column];
            const bool blank = (cell.ch == ' ' || cell.ch == 0) && (cell.attr & 0x70) == 0;
            if (!blank) return row;
        }
    }
    return -1;
}

// In the terminal's own colours (Finish has reset them).
void TerminalPainter::ClearRow(int row, int rows, int columns) {
    out_ += FormatCap(caps_.cup, row, 0);
    if (!caps_.el.empty()) {
        out_ += caps_.el;
        return;
    }
    int width = std::min(columns, kScreenColumns);
    if (Skipped(row, width - 1, rows, columns)) --width;
    out_.append(static_cast<std::size_t>(width), ' ');
}
