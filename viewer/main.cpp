/*
 * Hands the command line and QuorbelMain to RunProgram, whose result becomes the exit code.
 */
#include "quorbel/program.h"
#include "viewer/main_sequence.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, QuorbelMain);
}
