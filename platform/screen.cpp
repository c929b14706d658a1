// STUB: to be replaced by the platform core.
#include "platform/screen.h"

ScreenState& TheScreen() {
    static ScreenState screen;
    return screen;
}
void ResetScreen() {}
void VideoPutCell(int, int, uint8_t, uint8_t) {}
Cell VideoCell(int, int) { return kBlankCell; }
