// Shared pieces of the output fuzz targets: a caller's line that takes every byte, and the
// screen invariants every operation must keep.
#pragma once

#include <cstdlib>

#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/screen.h"

// A FOSSIL driver that accepts every call and keeps nothing.
class SilentFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override {
        regs.ax = regs.ah() == fossil_fn::kInit ? fossil_fn::kSignature : 0x6080;
    }
};

// A valid window on the 80 x 25 screen with the cursor inside it, and colours in range.
inline void CheckScreenAndColours() {
    const ScreenState& screen = TheScreen();
    const TextWindow& w = screen.window;
    bool window_ok = w.left >= 1 && w.left <= w.right && w.right <= kScreenColumns && w.top >= 1 &&
                     w.top <= w.bottom && w.bottom <= kScreenRows;
    bool cursor_ok = screen.cursor_x >= w.left && screen.cursor_x <= w.right &&
                     screen.cursor_y >= w.top && screen.cursor_y <= w.bottom;
    bool colours_ok = DoorState.EmuFore <= 15 && DoorState.EmuBack <= 7 &&
                      DoorState.CurrentFore <= 15 && DoorState.CurrentBack <= 7;
    bool texts_ok = DoorState.EmuParamText.size() <= Text::kCapacity;
    if (!window_ok || !cursor_ok || !colours_ok || !texts_ok) std::abort();
}
