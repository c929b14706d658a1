// STUB: to be replaced.
#include "viewer/menu_screen.h"

void ShowMenu() {}
void PressEnter() {}
uint8_t SpinWaitKey(uint8_t) { return 'Q'; }
