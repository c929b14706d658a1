// A copy of the door's screen, taken before something scrolls it away (the sysop chat),
// and its repaint on both sides: the local video memory is an exact copy of what the
// caller saw, so the caller's screen can be drawn again from it.
#pragma once

#include <cstdint>

#include "platform/pc/screen.h"

struct SavedScreen {
    TextWindow window;
    Cell cells[kScreenRows][kScreenColumns];  // [row - 1][column - 1]; the window's count
    uint8_t cursor_x, cursor_y;               // screen coordinates
    uint8_t attr;                             // the local colour
    uint8_t current_fore, current_back;       // DoorState's colours
    uint16_t line_count;
};

SavedScreen DoorSaveScreen();
// The local window, cursor and colours as they were, and the caller's screen drawn again:
// with ANSI the whole window, cell by cell in its colours, with the cursor and colour as
// they were; without ANSI the window's text as lines, up to the cursor.
void DoorRepaintScreen(const SavedScreen& copy);
