// The node the command line names (/N), read wherever it is needed: the door log names the
// node of an error that stops the start-up before the switches are applied.
#pragma once

#include <cstdint>

#include "quorbel/text.h"

// The highest node number the door's 8-bit node field holds.
constexpr int32_t kHighestNode = 255;

// The last /N switch of the command line, read before the switches are applied.
struct NodeSwitch {
    bool given = false;
    // 1 to 255; 0 when the value names no node the door serves (0, above 255, not a
    // number): /N then stops the door, as 0 would read DORINFO0.DEF, node 10's file.
    uint8_t node = 0;
    // The value as messages name it: the number, or the text as given when it is none.
    Text shown;
};
NodeSwitch LastNodeSwitch();
// What the value of one /N switch names.
NodeSwitch ReadNodeSwitch(const Text& value);

// The command line holds a /N switch (a drop file that names the node gives way to it).
bool NodeSwitchGiven();

// The switch letter in capitals (/l works as /L); 0 for a parameter that is no switch.
char SwitchLetter(const Text& parameter);
