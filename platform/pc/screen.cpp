// The emulated colour text screen: video memory plus the window, cursor and attribute
// that the console operations keep in it.
#include "platform/pc/screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
bool OnScreen(int column, int row) {
    return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

}  // namespace

constinit ScreenState video_memory = PoweredOnScreen();

void ResetScreen() {
    const uint64_t stamp = video_memory.stamp;
    video_memory = PoweredOnScreen();
    video_memory.stamp = stamp;
    for (int row = 1; row <= kScreenRows; ++row) MarkRowWritten(video_memory, row);
}

void VideoPutCell(int column, int row, uint8_t ch, uint8_t attr) {
    if (!OnScreen(column, row)) return;
    // The status line is written whole every turn of a wait; a cell that stays the same
    // leaves its row as drawn.
    Cell& cell = TheScreen().cells[row - 1][column - 1];
    if (cell == Cell{ch, attr}) return;
    cell = Cell{ch, attr};
    MarkRowWritten(TheScreen(), row);
}

Cell VideoCell(int column, int row) {
    if (!OnScreen(column, row)) return kBlankCell;
    return TheScreen().cells[row - 1][column - 1];
}

void VideoFill(int row, int first_column, int last_column, Cell cell) {
    if (row < 1 || row > kScreenRows) return;
    first_column = std::max(first_column, 1);
    last_column = std::min(last_column, kScreenColumns);
    if (first_column > last_column) return;
    // The first cell, then the filled part copied after itself until the span is full.
    MarkRowWritten(TheScreen(), row);
    Cell* span = &TheScreen().cells[row - 1][first_column - 1];
    const auto count = static_cast<std::size_t>(last_column - first_column + 1);
    span[0] = cell;
    for (std::size_t filled = 1; filled < count; filled *= 2) {
        std::memcpy(span + filled, span, std::min(filled, count - filled) * sizeof(Cell));
    }
}

void VideoScrollUp(const TextWindow& w, Cell fill) {
    Cell(&cells)[kScreenRows][kScreenColumns] = TheScreen().cells;
    const int width = w.right - w.left + 1;
    for (int row = w.top; row < w.bottom; ++row) {
        std::copy_n(&cells[row][w.left - 1], width, &cells[row - 1][w.left - 1]);
        MarkRowWritten(TheScreen(), row);
    }
    VideoFill(w.bottom, w.left, w.right, fill);
}
