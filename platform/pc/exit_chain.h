// Program end: exit codes and the exit-procedure chain.
// Installed procedures run once each, last installed first, on every way out.
#pragma once

#include <string_view>

using ExitProcedure = void (*)();

// The head of the exit chain. A procedure that installs itself saves the previous head
// and puts it back when it runs, so that the earlier procedure runs next.
ExitProcedure GetExitProc();
void SetExitProc(ExitProcedure procedure);

// Thrown by Halt after the exit chain has run; main returns its code.
struct ProgramHalt {
    int code;
};

// Ends the program with an exit code from anywhere: runs the exit chain, then throws
// ProgramHalt. A Halt from inside an exit procedure sets the code and the chain goes on.
[[noreturn]] void Halt(int code);

// The exit code chosen by the last Halt (0 before any).
int ExitCode();

// The run-time I/O error stop: "Runtime error N" and the file name on the local screen,
// then Halt(N) (2 file not found, 3 path not found, 5 access denied, 100 disk read error...).
[[noreturn]] void RunError(int code, std::string_view file_name);

// Forgets every installed procedure and the exit code (tests).
void ResetExitChain();
