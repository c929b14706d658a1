// STUB: to be replaced.
#include "viewer/menu_loop.h"

void MenuLoop() {}
