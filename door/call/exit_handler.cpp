// STUB: to be replaced.
#include "door/call/exit_handler.h"

#include "platform/exit_chain.h"

void DoorExitHandler() {}
void DoorFatal(const Text&) { Halt(1); }
