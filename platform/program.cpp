// The program's frame: starts the emulated PC, runs the main body, and ends with an exit
// code after the exit chain has run, the sysop's terminal given back as it was found.
#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console_backend.h"
#include "platform/exit_chain.h"
#include "platform/signals.h"
#include "platform/terminal_backend.h"

namespace {

constexpr int kUnexpectedFailureCode = 255;

ConsoleBackend* ChooseDefault() {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return OpenTerminalBackend(nullptr);
    return nullptr;
}

// DOOR_CONSOLE: unset or empty, the terminal on standard input/output when both are
// terminals; "none", memory only; otherwise a terminal device to draw on and read keys
// from (memory only when it cannot be opened).
ConsoleBackend* ChooseBackend() {
    const char* choice = std::getenv("DOOR_CONSOLE");
    if (choice == nullptr || choice[0] == '\0') return ChooseDefault();
    if (std::strcmp(choice, "none") == 0) return nullptr;
    return OpenTerminalBackend(choice);
}

// The first exit procedure, so the last to run: shows the final picture and gives the
// terminal back after every other procedure has drawn what it had to.
void RestoreConsoleOnExit() {
    FlushBeforeWait();
    GetConsoleBackend().Restore();
}

void ReportUnexpected(const char* what) {
    GetConsoleBackend().Restore();
    std::fprintf(stderr, "quorbel: unexpected failure: %s\n", what);
}

}  // namespace

int RunProgram(int argc, char** argv, void (*body)()) {
    SetCommandLine(argc, argv);
    InstallSignalHandlers();
    SetConsoleBackend(ChooseBackend());
    SetExitProc(RestoreConsoleOnExit);
    try {
        body();
        Halt(0);
    } catch (const ProgramHalt& halt) {
        return halt.code;
    } catch (const std::exception& e) {
        ReportUnexpected(e.what());
    } catch (...) {
        ReportUnexpected("unknown exception");
    }
    return kUnexpectedFailureCode;
}
