// The program's frame: starts the emulated PC (the sysop's screen and keyboard), runs the
// door's main body and ends with an exit code after the exit chain has run.
#pragma once

#include "quorbel/export.h"

// Holds standard input, output and error at their numbers when the door was started with
// one closed (on /dev/null, failing as a closed one does, so that no file of the door's own
// is taken for them), picks the sysop's screen (DOOR_CONSOLE), installs the break and
// signal handling and the console's restore as the first exit procedure, records the
// command line, runs body, and returns the exit code: 0 when body returns, else the code
// of the Halt that ended it.
// main is one line: return RunProgram(argc, argv, DoorMain);
QUORBEL_DOOR_API int RunProgram(int argc, char** argv, void (*body)());
