// Command-line switches: /B rate, /D drop-file directory, /L local mode, /N node.
#include "door/setup/switches.h"

#include <cstdint>
#include <string>

#include "door/call/exit_handler.h"
#include "door/output/text_utils.h"
#include "door/setup/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/whole_number.h"

namespace {

// A directory ends with a backslash, so that a file name can be put straight after it;
// an empty value is the root of the current drive.
Text AsDirectory(Text value) {
    if (value.empty() || value[value.size() - 1] != '\\') value += '\\';
    return value;
}

void ApplySwitch(char letter, const Text& value) {
    switch (letter) {
        case 'B':
            DoorState.BaudRate = static_cast<uint16_t>(WholeNumber(value));
            break;
        case 'D':
            DoorState.DropFilePath = AsDirectory(value);
            break;
        case 'L':
            DoorState.DropFileKind = kDropFileLocal;
            break;
        case 'N':
            DoorState.NodeNumber = NodeNumberOrStop(WholeNumber(value));
            break;
        default:
            // /H (the OS/2 handle), /? and every other letter are not the door's.
            break;
    }
}

}  // namespace

void DoorParseSwitches() {
    DoorState.DropFilePath.Clear();
    for (int i = 1; i <= ParamCount(); ++i) {
        Text parameter = UpperCase(ParamStr(i));
        if (parameter.size() < 2 || parameter[0] != '/') continue;
        ApplySwitch(parameter[1], Text(parameter.view().substr(2)));
    }
}

uint8_t NodeNumberOrStop(int32_t number) {
    constexpr int32_t kHighestNode = 255;
    if (number < 0 || number > kHighestNode) {
        DoorFatal(Text("Node ") + Text(std::to_string(number)) +
                  " is not a node this door can serve (1 to 255)");
    }
    return static_cast<uint8_t>(number);
}

bool NodeSwitchGiven() {
    for (int i = 1; i <= ParamCount(); ++i) {
        Text parameter = UpperCase(ParamStr(i));
        if (parameter.size() >= 2 && parameter[0] == '/' && parameter[1] == 'N') return true;
    }
    return false;
}

uint8_t NodeSwitchValue() {
    uint8_t node = 0;
    for (int i = 1; i <= ParamCount(); ++i) {
        Text parameter = UpperCase(ParamStr(i));
        if (parameter.size() >= 2 && parameter[0] == '/' && parameter[1] == 'N') {
            node = static_cast<uint8_t>(WholeNumber(parameter.view().substr(2)));
        }
    }
    return node;
}
