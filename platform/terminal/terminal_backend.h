// Floor terminal/, on pc/: the sysop's terminal and monitors as the PC's screen and
// keyboard. It knows nothing of the caller's line.
//
// The sysop's terminal as the local screen and keyboard (ncursesw output, our own key
// decoder on the raw input bytes).
#pragma once

#include "platform/pc/console_backend.h"

// Opens the terminal on standard input/output (device nullptr) or on a terminal device
// path. Returns nullptr when it is not a usable terminal. ctrl_c_breaks false: Ctrl-C is
// a plain key (character 03h), as at a monitor, where it must not break the door.
ConsoleBackend* OpenTerminalBackend(const char* device, bool ctrl_c_breaks = true);
