// The door's help screen.
#include "door/setup/help_screen.h"

#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/plain_lines.h"
#include "quorbel/text_utils.h"

// The null test matters beyond this call: ShowHelpScreen walks the list without one.
bool HelpScreenAsked() {
    return DoorState.HelpScreen != nullptr && UpperCase(ParamStr(1)) == "/?";
}

void ShowHelpScreen() {
    ConsoleClear();
    // A null pointer ends the list, so an empty string in it still prints as a blank line.
    for (const char* const* line = DoorState.HelpScreen; *line != nullptr; ++line) {
        ConsoleWrite(*line);
        ConsoleLineEnd();
    }
    if (!SysopScreenUnseen()) return;
    for (const char* const* line = DoorState.HelpScreen; *line != nullptr; ++line) {
        WritePlainLine(*line);
    }
}
