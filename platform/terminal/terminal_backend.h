// The sysop's terminal as the local screen and keyboard (ncursesw output, our own key
// decoder on the raw input bytes).
#pragma once

#include "platform/terminal/console_backend.h"

// Opens the terminal on standard input/output (device nullptr) or on a terminal device
// path. Returns nullptr when it is not a usable terminal.
ConsoleBackend* OpenTerminalBackend(const char* device);
