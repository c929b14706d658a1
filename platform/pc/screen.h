// The emulated colour text screen: 80 x 25 cells of video memory, a text window,
// a cursor and the current colour attribute. The console operations (console.h)
// work on it; the status line writes row 25 directly (VideoPutCell).
#pragma once

#include <cstdint>

#include "quorbel/console.h"

// One cell of video memory: the code page 437 character, then the attribute
// (background x 16 + foreground, bit 7 blink).
struct Cell {
    uint8_t ch;
    uint8_t attr;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2);

constexpr uint8_t kDefaultAttr = 0x07;  // light grey on black
constexpr Cell kBlankCell{' ', kDefaultAttr};

// The text window in screen coordinates, 1-based and inclusive.
struct TextWindow {
    uint8_t left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
};

struct ScreenState {
    Cell cells[kScreenRows][kScreenColumns];  // [row - 1][column - 1]
    TextWindow window;
    uint8_t cursor_x = 1;  // screen column of the cursor, 1..80
    uint8_t cursor_y = 1;  // screen row of the cursor, 1..25
    uint8_t attr = kDefaultAttr;
    uint8_t cursor_start = 6, cursor_end = 7;  // cursor shape in scan lines
    // Every write of a cell stamps its row from a count that only rises (MarkRowWritten),
    // so that whoever draws the screen elsewhere looks again only at the rows written
    // since it last looked.
    uint64_t row_stamp[kScreenRows] = {};
    uint64_t stamp = 0;
};

// Stamps a screen row (1-based) as written; every writer of cells calls it.
inline void MarkRowWritten(ScreenState& s, int row) {
    s.row_stamp[row - 1] = ++s.stamp;
}

// The power-on state: blank cells in 07h, full window, cursor at the top left.
constexpr ScreenState PoweredOnScreen() {
    ScreenState s{};
    for (auto& row : s.cells) {
        for (Cell& cell : row) cell = kBlankCell;
    }
    return s;
}

// The one video memory of the emulated PC, at a fixed place as on the real machine (the
// console reaches it on every write).
extern constinit ScreenState video_memory;
inline ScreenState& TheScreen() {
    return video_memory;
}

// Puts the screen back to its power-on state: blank cells in 07h, full window,
// cursor at the top left, attribute 07h.
void ResetScreen();

// Direct video memory access (1-based screen coordinates); never moves the cursor,
// never scrolls. Writes outside the screen are dropped.
void VideoPutCell(int column, int row, uint8_t ch, uint8_t attr);
Cell VideoCell(int column, int row);

// Fills columns first..last of a screen row (clipped to the screen); no cursor movement.
void VideoFill(int row, int first_column, int last_column, Cell cell);
// Moves the rectangle of a valid window up one row and fills its bottom row; cells
// outside the window are not touched.
void VideoScrollUp(const TextWindow& window, Cell fill);
