// Draws the emulated video memory on a terminal: keeps the picture it last drew and
// sends only the cells that changed, a colour change only when the colour changes.
// Produces bytes; writing them is the caller's business.
#pragma once

#include <string>
#include <utility>

#include "platform/pc/screen.h"
#include "platform/terminal/terminal_caps.h"

class TerminalPainter {
  public:
    explicit TerminalPainter(TerminalCaps caps = TerminalCaps::Ansi());

    // The bytes that turn the picture last drawn into screen on a terminal of rows x
    // columns (an 80 x 25 area from the top left, clipped when the terminal is smaller),
    // with the cursor at the screen's cursor.
    std::string Paint(const ScreenState& screen, int rows, int columns);

    // The terminal's picture is no longer known (resized, output lost): the next Paint
    // draws every cell.
    void Invalidate();

    // The bytes that give the terminal back: attributes and colours off, the normal
    // cursor, and the cursor where the program's cursor stood, as DOS left it for the
    // next prompt: at the start of its line when it stood in the first column, else at
    // the start of the next line (a new line when that is below the terminal). The
    // picture stays.
    std::string Finish(int rows, int columns);

  private:
    // What the terminal's drawing state is, as far as known.
    struct Pen {
        bool known = false;
        int foreground = -1, background = -1;  // ANSI colour numbers
        bool bold = false, blink = false;
    };

    void MoveTo(int row, int column);
    const std::string& CursorTo(int row, int column);
    void SetAttribute(uint8_t attr);
    void PutCell(int row, int column, Cell cell, int columns);
    void PlaceCursor(const ScreenState& screen, int rows, int columns);
    bool Skipped(int row, int column, int rows, int columns) const;

    TerminalCaps caps_;
    // The control strings filled in once: terminfo's formatting costs more than the cells.
    std::string foreground_[16];  // by ANSI colour number
    std::string background_[8];
    std::string cursor_to_[kScreenRows][kScreenColumns];  // filled as first needed
    std::string out_;
    Cell drawn_[kScreenRows][kScreenColumns] = {};
    bool drawn_valid_ = false;
    int row_ = -1, column_ = -1;  // the terminal's cursor, -1 when not known
    Pen pen_;
    int cursor_visible_ = -1;                   // 1 shown, 0 hidden, -1 not known
    int program_row_ = 0, program_column_ = 0;  // the program's cursor at the last Paint
};
