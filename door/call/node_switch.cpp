// The command line's /N switch.
#include "door/call/node_switch.h"

#include <string>

#include "platform/pc/command_line.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"

namespace {

// The most of a /N value that a message quotes.
constexpr std::size_t kMaxShownValue = 20;

}  // namespace

char SwitchLetter(const Text& parameter) {
    if (parameter.size() < 2 || parameter[0] != '/') return 0;
    // The size check above guarantees a second character, so there is a letter to index; "/n5"
    // gives 'N'.
    return UpperCase(Text(parameter.view().substr(1, 1)))[0];
}

NodeSwitch ReadNodeSwitch(const Text& value) {
    NodeSwitch found;
    found.given = true;
    int32_t number = 0;
    if (ParseWholeNumber(value.view(), number)) {
        found.shown = Text(std::to_string(number));
        // The range is tested before the narrowing cast, as 257 would otherwise become node 1. For
        // 300, shown is "300" and node stays 0.
        if (number >= 1 && number <= kHighestNode) found.node = static_cast<uint8_t>(number);
    } else {
        found.shown = Text("\x22") + Text(value.view().substr(0, kMaxShownValue)) + "\x22";
    }
    return found;
}

NodeSwitch LastNodeSwitch() {
    NodeSwitch found;
    // Each /N replaces the whole result, so a later bad value wins too: /N5 /N300 ends with given
    // true and node 0, not 5.
    for (int i = 1; i <= ParamCount(); ++i) {
        const Text parameter = ParamStr(i);
        if (SwitchLetter(parameter) == 'N')
            found = ReadNodeSwitch(Text(parameter.view().substr(2)));
    }
    return found;
}

bool NodeSwitchGiven() {
    return LastNodeSwitch().given;
}
