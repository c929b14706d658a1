// The program's command line: the parameters after the program name.
#include "platform/pc/command_line.h"

namespace {
std::vector<std::string> params;
}

void SetCommandLine(int argc, char** argv) {
    params.clear();
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
}

void SetCommandLine(const std::vector<std::string>& parameters) {
    params = parameters;
}

int ParamCount() {
    return static_cast<int>(params.size());
}

// A parameter longer than a text keeps its first 255 bytes.
Text ParamStr(int index) {
    if (index < 1 || index > ParamCount()) return {};
    return Text(params[static_cast<std::size_t>(index - 1)]);
}
