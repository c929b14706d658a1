#include "viewer/main_sequence.h"

#include "quorbel/ansi_control.h"
#include "quorbel/door_start.h"
#include "quorbel/door_state.h"
#include "quorbel/exit_chain.h"
#include "quorbel/pipe_writer.h"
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
    nullptr,
};

}  // namespace

void QuorbelMain() {
    // Load time: the door layer's defaults, before the application's code.
    DoorDefaults();

    DoorState.HelpScreen = kHelpLines;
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
