// STUB: to be replaced.
#include "door/call/chat.h"

void DoorChat() {}
