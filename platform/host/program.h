// Floor host/, the top of platform/: the wiring. It picks the backends and the lines and
// registers what the floors below need of each other.
//
// The program's frame: starts the emulated PC, runs the main body and ends with an exit
// code after the exit chain has run.
#pragma once

// Picks the console backend (DOOR_CONSOLE), installs the break and signal handling,
// installs the console's restore as the first exit procedure, records the command line,
// runs body, and returns the exit code (0 when body returns normally).
int RunProgram(int argc, char** argv, void (*body)());
