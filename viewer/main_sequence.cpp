#include "viewer/main_sequence.h"

#include "door/output/ansi_control.h"
#include "door/output/pipe_writer.h"
#include "door/output/text_utils.h"
#include "door/setup/door_start.h"
#include "door/setup/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "viewer/menu_loop.h"
#include "viewer/menu_screen.h"
#include "viewer/viewer_settings.h"

namespace {

// Shown to the caller and the sysop when the caller's time is up, in the colours of the
// inactivity message.
constexpr const char* kOutOfTimeText = "|16|12You ran out of time!  Returning to BBS!";

constexpr const char* kHelpLines[] = {
    "         Quorbel - version 1.1",
    "         ----------------------",
    " ",
    "/?   - This screen ",
    "/B#  - Sets the locked baud rate to #, ex. quorbel.exe /B57600 ",
    "/D?  - Path to where the Drop file is found, ex. quorbel.exe /Dc:\\bbs ",
    "/L   - Local Mode ",
    "/Nx  - x is the node number, ex. quorbel.exe /N1 ",
    "/Hx  - Used for passing a hot OS/2 com handle to door",
};

}  // namespace

// On the sysop's screen; when nobody sees that screen (quorbel /? | less, or no terminal
// at all) also as plain lines on standard output.
void ShowHelpScreen() {
    ConsoleClear();
    for (const char* line : kHelpLines) {
        ConsoleWrite(line);
        ConsoleLineEnd();
    }
    if (!SysopScreenUnseen()) return;
    for (const char* line : kHelpLines) WritePlainLine(line);
}

void QuorbelMain() {
    // Load time: the door layer's defaults, before the application's code.
    DoorDefaults();

    if (UpperCase(ParamStr(1)) == "/?") {
        ShowHelpScreen();
        Halt(1);
    }
    DoorState.ProgramName = "Quorbel V1.1";
    DoorState.ConfigFileName = "quorbel.cfg";
    DoorStart();
    DoorState.OutOfTimeText = kOutOfTimeText;
    ReadViewerSettings();
    ShowMenu();
    MenuLoop();
    DoorClearScreen();
    DoorWriteLn("|11Quorbel");
    DoorNewLine();
    DoorNewLine();
    DoorWriteLn("|07Closing door.....|07");
    Halt(0);
}
