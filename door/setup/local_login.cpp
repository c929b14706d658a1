// The local log-in: no drop file and no caller on the line; the sysop types the name to
// use at the local console, the sysop's own name being the default.
#include "door/setup/local_login.h"

#include <cstdint>
#include <cstdio>

#include "door/call/key_input.h"
#include "door/output/pipe_writer.h"
#include "door/setup/switches.h"
#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"

namespace {

// What a drop file would have said about a local caller.
constexpr uint8_t kLocalGraphicsMode = 3;  // ANSI
constexpr int16_t kLocalMinutes = 120;
constexpr int16_t kLocalSecurityLevel = 255;

constexpr int kNoKeyboardExitCode = 1;

// Local mode needs the sysop at a keyboard to type a name and choose from the menu. With
// the screen in memory only nobody could, and the door would wait for ever: it stops.
[[noreturn]] void StopWithoutKeyboard() {
    std::fputs(
        "quorbel: local mode (/L or LOCAL) needs the sysop's keyboard, and there is "
        "none: run it on a terminal or name one in DOOR_CONSOLE\n",
        stderr);
    Halt(kNoKeyboardExitCode);
}

// A first parameter that is a number above 0 names the node ("quorbel 2").
void TakeNodeFromFirstParameter() {
    int32_t number = WholeNumber(ParamStr(1));
    if (number > 0) DoorState.NodeNumber = NodeNumberOrStop(number);
}

void ShowNamePrompt() {
    ConsoleLineEnd();
    DoorWriteLn("|09Running door locally|11....");
    DoorWrite(Text("|11Enter your name |03[|05hit enter for ") + DoorState.SysopFirstName);
    if (!DoorState.SysopLastName.empty()) {
        DoorWriteLn(Text(" ") + DoorState.SysopLastName + "|03]");
    } else {
        DoorWriteLn("|03]");
    }
    DoorWrite("|15>|07 ");
}

// A typed name replaces the sysop's: first word, then the rest after the first blank.
void TakeTypedName(Text typed) {
    typed = Trim(typed);
    if (typed.empty()) return;
    DoorState.SysopFirstName = SplitAt(' ', typed);
    DoorState.SysopLastName = typed;
}

}  // namespace

void LocalLogin() {
    if (!ConsoleHasKeyboard()) StopWithoutKeyboard();
    TakeNodeFromFirstParameter();
    DoorState.LocalMode = 1;
    DoorState.GraphicsMode = kLocalGraphicsMode;
    DoorState.AnsiOn = 1;
    DoorState.MinutesAllowed = kLocalMinutes;
    DoorState.SecurityLevel = kLocalSecurityLevel;

    ShowNamePrompt();
    Text typed = ConsoleReadLine();
    if (!ConsoleHasKeyboard()) DoorUserHungUp();  // the terminal went away before Enter
    TakeTypedName(typed);

    DoorState.FirstName = UpperCase(DoorState.SysopFirstName);
    DoorState.LastName = UpperCase(DoorState.SysopLastName);
    DoorState.UserName = DoorState.SysopFirstName;
    if (!DoorState.SysopLastName.empty()) {
        DoorState.UserName += Text(" ") + DoorState.SysopLastName;
    }
}
