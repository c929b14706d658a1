// Command-line switches: /B rate, /D drop-file directory, /L local mode, /N node.
#include "door/setup/switches.h"

#include <cstdint>
#include <string>

#include "door/call/exit_handler.h"
#include "door/call/node_switch.h"
#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"

namespace {

// A directory ends with a backslash, so that a file name can be put straight after it;
// an empty value is the root of the current drive.
Text AsDirectory(Text value) {
    if (value.empty() || value[value.size() - 1] != '\\') value += '\\';
    return value;
}

[[noreturn]] void RefuseNode(const Text& shown) {
    DoorState.RefusedNode = shown;
    DoorFatal(Text("Node ") + shown + " is not a node this door can serve (1 to 255)");
}

// The value is taken as given: a directory's name is matched as written, and numbers read
// hexadecimal digits in either case.
void ApplySwitch(char letter, const Text& value) {
    switch (letter) {
        case 'B':
            DoorState.BaudRate = static_cast<uint32_t>(WholeNumber(value));
            break;
        case 'D':
            DoorState.DropFilePath = AsDirectory(value);
            break;
        case 'L':
            DoorState.DropFileKind = kDropFileLocal;
            break;
        case 'N':
            DoorState.NodeNumber = ReadNodeSwitch(value).node;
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
        const Text parameter = ParamStr(i);
        const char letter = SwitchLetter(parameter);
        if (letter != 0) ApplySwitch(letter, Text(parameter.view().substr(2)));
    }
    // The last /N is the node; one that names none stops the door.
    const NodeSwitch node = LastNodeSwitch();
    if (node.given && node.node == 0) RefuseNode(node.shown);
}

uint8_t NodeNumberOrStop(int32_t number) {
    if (number < 0 || number > kHighestNode) RefuseNode(Text(std::to_string(number)));
    return static_cast<uint8_t>(number);
}
