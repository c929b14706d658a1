// Draws the emulated video memory on a terminal: keeps the picture it last drew and
// sends only the cells that changed, a colour change only when the colour changes.
// Produces bytes; writing them is the caller's business.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/pc/screen.h"
#include "platform/terminal/terminal_caps.h"

class TerminalPainter {
  public:
    explicit TerminalPainter(TerminalCaps caps = TerminalCaps::Ansi());

    // The bytes that turn the picture last drawn into screen on a terminal of rows x
    // columns, with the cursor at the screen's cursor. The 80 x 25 screen is drawn from
    // the top left and clipped on the right. On fewer than 25 rows the status line (row 25,
    // when the text window leaves it out) stays on the terminal's last row, and the rows
    // above it show the window's rows from the top, or up to the cursor's row when the
    // cursor is further down.
    std::string Paint(const ScreenState& screen, int rows, int columns);

    // The terminal's picture is no longer known (resized, output lost): the next Paint
    // draws every cell.
    void Invalidate();

    // The bytes that give the terminal back: attributes and colours off, the normal
    // cursor, the status row cleared, and the cursor at the start of a line below the
    // program's last output (its cursor line, or the line after it when the cursor stood
    // inside a line; a new line when that is below the terminal). The picture stays.
    std::string Finish(int rows, int columns);

  private:
    // What the terminal's drawing state is, as far as known.
    struct Pen {
        bool known = false;
        int foreground = -1, background = -1;  // ANSI colour numbers
        bool bold = false, blink = false;
    };

    void PlanView(const ScreenState& screen, int rows);
    int TerminalRowOf(int screen_row) const;
    void MoveTo(int row, int column);
    const std::string& CursorTo(int row, int column);
    void SetAttribute(uint8_t attr);
    void PutCell(int row, int column, Cell cell, int columns);
    void PlaceCursor(const ScreenState& screen, int columns);
    bool Skipped(int row, int column, int rows, int columns) const;
    void PaintRow(int row, const Cell* line, int visible_columns, int rows, int columns);
    int LastOutputRow(int above) const;
    void ClearRow(int row, int rows, int columns);

    TerminalCaps caps_;
    // The control strings filled in once: terminfo's formatting costs more than the cells.
    std::string foreground_[16];  // by ANSI colour number
    std::string background_[8];
    std::string cursor_to_[kScreenRows][kScreenColumns];  // filled as first needed
    // The UTF-8 of each code page 437 glyph, worked out once.
    struct Glyph {
        uint8_t size;
        char bytes[4];
    };
    Glyph glyphs_[256] = {};
    std::string out_;
    Cell drawn_[kScreenRows][kScreenColumns] = {};  // by terminal row and column
    bool drawn_valid_ = false;
    int drawn_columns_ = 0;
    int painted_rows_ = -1, painted_columns_ = -1;  // the terminal's size at the last Paint
    int row_ = -1, column_ = -1;                    // the terminal's cursor, -1 when not known
    Pen pen_;
    int pen_attr_ = -1;        // the attribute pen_ was set for (-1: pen_ set otherwise)
    int cursor_visible_ = -1;  // 1 shown, 0 hidden, -1 not known
    // The view at the last Paint: screen row shown on each terminal row (0-based both),
    // how many terminal rows are in use, and the terminal row of the status line (-1: none).
    int shown_[kScreenRows] = {};
    int view_rows_ = 0;
    // What the last Paint looked at: the screen, its stamp then, and the view's rows then.
    // A row the same screen has not stamped since, shown on the same terminal row, is
    // still as drawn and is not looked at again.
    const ScreenState* painted_screen_ = nullptr;
    uint64_t painted_stamp_ = 0;
    int painted_shown_[kScreenRows] = {};
    int status_row_ = -1;
    // The program's cursor at the last Paint, as a terminal row (-1: off the view) and column.
    int program_row_ = 0, program_column_ = 0;
};
