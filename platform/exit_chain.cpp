// STUB: to be replaced by the platform core.
#include "platform/exit_chain.h"

namespace {
// Holds the chain's head and the exit code; Halt empties the chain, then leaves by throwing
// ProgramHalt.
ExitProcedure head = nullptr;
int exit_code = 0;
}  // namespace

ExitProcedure GetExitProc() { return head; }
void SetExitProc(ExitProcedure procedure) { head = procedure; }
void Halt(int code) {
    exit_code = code;
    while (head != nullptr) {
        ExitProcedure p = head;
        // Cleared before the call: p may put its saved predecessor back to run next, and a Halt
        // inside p cannot run p again.
        head = nullptr;
        p();
    }
    throw ProgramHalt{code};
}
int ExitCode() { return exit_code; }
void RunError(int code, std::string_view) { Halt(code); }
void ResetExitChain() {
    head = nullptr;
    exit_code = 0;
}
