// Floor host/, the top of platform/: the wiring. It picks the backends and the lines and
// registers what the floors below need of each other.
//
// The program's frame: starts the emulated PC, runs the main body, and ends with an exit
// code after the exit chain has run, the sysop's terminal given back as it was found.
#include "quorbel/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "platform/line/fossil_driver.h"
#include "platform/line/line_target.h"
#include "platform/pc/clock.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "platform/pc/signals.h"
#include "platform/pc/standard_descriptors.h"
#include "platform/terminal/terminal_backend.h"

namespace {

constexpr int kUnexpectedFailureCode = 255;

// True when some port's line is standard input or output: the caller's terminal is then
// there, and the sysop's screen must not be drawn on it nor its keys read as the sysop's.
bool CallerOnStandardStreams() {
    for (int n = 1; n <= kFossilPortCount; ++n) {
        std::string name = "FOSSIL_COM" + std::to_string(n);
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) continue;
        std::optional<LineTarget> target = ParseLineTarget(value);
        if (!target) continue;
        if (target->kind == LineTarget::Kind::Stdio) return true;
        if (target->kind == LineTarget::Kind::Descriptor &&
            (target->fd == STDIN_FILENO || target->fd == STDOUT_FILENO)) {
            return true;
        }
    }
    return false;
}

ConsoleBackend* ChooseDefault() {
    if (CallerOnStandardStreams()) return nullptr;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return OpenTerminalBackend(nullptr);
    return nullptr;
}

// DOOR_CONSOLE: unset or empty, the terminal on standard input/output when both are
// terminals and no caller's line uses them; "none", memory only; otherwise a terminal device to
// draw on and read keys from (memory only when it cannot be opened).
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

}  // namespace

int RunProgram(int argc, char** argv, void (*body)()) {
    HoldClosedStandardDescriptors();
    SetCommandLine(argc, argv);
    SetCallersLineCheck(FossilLineUsesDescriptor);
    InstallSignalHandlers();
    SetConsoleBackend(ChooseBackend());
    SetExitProc(RestoreConsoleOnExit);
    std::string failure = "unknown exception";
    try {
        body();
        Halt(0);
    } catch (const ProgramHalt& halt) {
        WriteStandardErrorReports();
        return halt.code;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
    }
    // An unexpected failure still ends through the exit chain, so that the caller's line
    // and the sysop's terminal are put back before the report.
    try {
        Halt(kUnexpectedFailureCode);
    } catch (const ProgramHalt&) {
    }
    WriteStandardErrorReports();
    std::fprintf(stderr, "quorbel: unexpected failure: %s\n", failure.c_str());
    return kUnexpectedFailureCode;
}
