// The program's command line, as DOS gives it: a parameter count and each parameter.
#pragma once

#include <string>
#include <vector>

#include "quorbel/command_line.h"
#include "quorbel/text.h"

void SetCommandLine(int argc, char** argv);                       // argv[0] is the program
void SetCommandLine(const std::vector<std::string>& parameters);  // parameters only (tests)
