// How a door ends: an exit code, and the chain of exit procedures that run on every way
// out (a Halt, the end of the main body, a hang-up, the time limit, a signal).
#pragma once

#include <string_view>

#include "quorbel/export.h"

using ExitProcedure = void (*)();

// The head of the exit chain. A procedure that installs itself saves the previous head
// and puts it back when it runs, so that the earlier procedure runs next.
QUORBEL_DOOR_API ExitProcedure GetExitProc();
QUORBEL_DOOR_API void SetExitProc(ExitProcedure procedure);

// Ends the program with an exit code from anywhere: runs the exit chain (the kit's own
// drops the line, writes the door log's end and gives the sysop's screen back), then
// returns code from RunProgram. A Halt from inside an exit procedure sets the code and the
// chain goes on.
[[noreturn]] QUORBEL_DOOR_API void Halt(int code);

// The exit code chosen by the last Halt (0 before any).
QUORBEL_DOOR_API int ExitCode();

// The run-time I/O error stop: "Runtime error N" and the file name on the local screen,
// then Halt(N) (2 file not found, 3 path not found, 5 access denied, 100 disk read error...).
[[noreturn]] QUORBEL_DOOR_API void RunError(int code, std::string_view file_name);
