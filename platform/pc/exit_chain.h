// Program end: exit codes and the exit-procedure chain.
// Installed procedures run once each, last installed first, on every way out.
#pragma once

#include <string_view>

#include "quorbel/exit_chain.h"

// Halt (quorbel/exit_chain.h) throws it after the exit chain has run; main returns its code.
struct ProgramHalt {
    int code;
};

// Forgets every installed procedure and the exit code (tests).
void ResetExitChain();
