// STUB: to be replaced by the terminal backend.
#include "platform/terminal_backend.h"

ConsoleBackend* OpenTerminalBackend(const char*) { return nullptr; }
