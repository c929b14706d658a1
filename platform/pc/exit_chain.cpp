// Program end: the exit code and the exit-procedure chain, run by Halt.
#include "platform/pc/exit_chain.h"

#include <string>

#include "platform/pc/console.h"
#include "platform/pc/plain_lines.h"

namespace {
ExitProcedure head = nullptr;
int exit_code = 0;
bool running_chain = false;

// Runs each installed procedure once, last installed first. A procedure that halts
// has set the new exit code; the chain goes on with the next one, also after a procedure
// that failed, so that the line and the terminal are always put back.
void RunExitChain() {
    struct ChainRunning {
        ChainRunning() { running_chain = true; }
        ~ChainRunning() { running_chain = false; }
    } running;
    while (head != nullptr) {
        ExitProcedure procedure = head;
        head = nullptr;  // a procedure puts back the previous head itself
        try {
            procedure();
        } catch (...) {
        }
    }
}
}  // namespace

ExitProcedure GetExitProc() {
    return head;
}

void SetExitProc(ExitProcedure procedure) {
    head = procedure;
}

void Halt(int code) {
    exit_code = code;
    // Inside an exit procedure: end that procedure only; the running chain goes on.
    if (running_chain) throw ProgramHalt{code};
    RunExitChain();
    throw ProgramHalt{exit_code};
}

int ExitCode() {
    return exit_code;
}

void RunError(int code, std::string_view file_name) {
    ConsoleWrite("Runtime error " + std::to_string(code));
    ConsoleLineEnd();
    ConsoleWrite(file_name);
    ConsoleLineEnd();
    ReportIfScreenUnseen("Runtime error " + std::to_string(code) + " " + std::string(file_name));
    Halt(code);
}

void ResetExitChain() {
    head = nullptr;
    exit_code = 0;
    running_chain = false;
}
