// STUB: to be replaced by the platform core.
#include "platform/program.h"

#include "platform/command_line.h"
#include "platform/exit_chain.h"

int RunProgram(int argc, char** argv, void (*body)()) {
    SetCommandLine(argc, argv);
    try {
        body();
        Halt(0);
    } catch (const ProgramHalt& halt) {
        return halt.code;
    }
}
