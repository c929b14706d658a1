// Load-time defaults, the door start-up and the choice of drop-file reader.
#include "door/setup/door_start.h"

#include "door/call/door_log.h"
#include "door/call/exit_handler.h"
#include "door/call/multitasker.h"
#include "door/call/page_pause.h"
#include "door/call/status_line.h"
#include "door/output/ansi_control.h"
#include "door/serial/fossil.h"
#include "door/setup/config_file.h"
#include "door/setup/drop_files.h"
#include "door/setup/help_screen.h"
#include "door/setup/local_login.h"
#include "door/state/door_state.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "platform/terminal/monitor_server.h"
#include "quorbel/text_utils.h"

namespace {

// OS/2 reports DOS major version 10 (OS/2 1.x) or 20 (OS/2 2.x and later) to its DOS boxes.
constexpr uint8_t kOs2DosVersion = 10;
// The highest number of minutes a caller may be given.
constexpr uint16_t kMaxMinutes = 999;
// The status line takes row 25; the door's text window is rows 1 to 24.
constexpr int kWindowBottom = 24;
// A local session without the sysop's keyboard ends with this, as the local log-in does.
constexpr int kNoKeyboardExitCode = 1;

// Which host gets the door's idle time: DESQview first, then Windows enhanced mode,
// then an OS/2 DOS box.
void DetectMultitasker() {
    DoorState.UseInt2FIdle = 0;
    DoorState.UnderDesqview = DesqviewPresent() ? 1 : 0;
    if (DoorState.UnderDesqview != 0) return;
    DoorState.UseInt2FIdle = WindowsEnhancedMode() ? 1 : 0;
    if (DoorState.UseInt2FIdle != 0) return;
    DoorState.UseInt2FIdle = DosVersion() >= kOs2DosVersion ? 1 : 0;
}

void ResetStartFields() {
    DoorState.AnsiOn = 0;
    DoorState.NodeNumber = 1;
    DoorState.MaxMinutes = kMaxMinutes;
    DoorState.ComPort = 0;
    DoorState.LocalMode = 1;
    DoorState.HungUp = 0;
    DoorState.SysopHungUp = 0;
    DoorState.EndReason = 0;
    DoorState.CallLogged = 0;
    DoorState.BbsSoftware.Clear();
}

void InstallExitHandler() {
    DoorState.SavedExitProc = GetExitProc();
    SetExitProc(DoorExitHandler);
}

// Clears all 25 rows while the window is still the whole screen, then keeps row 25 out
// of the window for the status line.
void PrepareLocalScreen() {
    ConsoleSetFore(7);
    ConsoleSetBack(0);
    ConsoleClear();
    ConsoleSetWindow(1, 1, 80, kWindowBottom);
}

void NoteStartTime() {
    TimeOfDay now = GetTimeOfDay();
    DoorState.StartHour = now.hour;
    DoorState.StartMinute = now.minute;
    DoorState.StartSecond = now.second;
}

// Without a line the sysop's message says only that a FOSSIL is missing; standard error
// also says what was looked for, for the BBS's log.
void OpenCallerLine() {
    if (DoorState.LocalMode != 0) return;
    if (FossilInit()) return;
    ReportOnStandardError(FossilInitFailure());
    DoorLogError(FossilInitFailure());
    DoorFatal("You need a FOSSIL DRIVER to run this DOOR!");
}

// ANSI for graphics mode 3 (ANSI) and above (RIP gets ANSI too); the caller's first
// colour is the status line's foreground on black.
void ChooseDisplayMode() {
    DoorState.CurrentFore = 7;
    DoorState.CurrentBack = 0;
    if (DoorState.GraphicsMode < 3) {
        DoorState.AnsiOn = 0;
        return;
    }
    DoorState.AnsiOn = 1;
    DoorSetFore(DoorState.StatusFore);
    DoorSetBack(0);
}

void CapMinutes() {
    if (int32_t{DoorState.MinutesAllowed} > int32_t{DoorState.MaxMinutes}) {
        DoorState.MinutesAllowed = static_cast<int16_t>(DoorState.MaxMinutes);
    }
}

}  // namespace

void DoorDefaults() {
    DoorState.ComPort = 1;
    DetectMultitasker();
    DoorState.EmuFore = 15;
    DoorState.EmuBack = 0;
    ConsoleSetFore(15);
    ConsoleSetBack(0);
    DoorState.EmuBold = 0;
    DoorState.StatusLineOn = 1;
    DoorState.StatusFore = 14;
    DoorState.StatusBack = 5;
    DoorState.HasPendingKey = 0;
    DoorState.IdleLimitMinutes = 5;
    DoorState.ConfigFileName = "door.cfg";
    MarkActivity();
    DoorState.ChatHook = nullptr;
    DoorState.PauseHook = DoorPause;
}

void DoorStart() {
    if (HelpScreenAsked()) {
        ShowHelpScreen();
        Halt(1);
    }
    ResetStartFields();
    InstallExitHandler();
    DoorState.StatusNeedsFrame = 1;
    DoorReadConfig();
    PrepareLocalScreen();
    NoteStartTime();
    DoorReadDropFile();
    OpenCallerLine();
    ChooseDisplayMode();
    DoorState.LineCount = 1;
    DoorState.TimeCheckOn = 1;
    DoorState.LowTimeLimit = 1;
    DoorState.OutOfTimeText.Clear();
    DoorState.FirstName = UpperCase(DoorState.FirstName);
    DoorState.LastName = LowerCase(DoorState.LastName);
    if (DoorState.NodeNumber == 0) DoorState.NodeNumber = 1;
    MonitorStart(DoorState.NodeNumber);  // the sysop's monitors, now that the node is known
    DoorLogStart();
    CapMinutes();
    if (DoorState.StatusLineOn == 1) DoorStatusLine();
    MarkActivity();
}

void DoorReadDropFile() {
    // The line is opened at the drop file's rate, whatever /B said.
    DoorState.BaudRate = 0;
    Text drop_file;
    switch (DoorState.DropFileKind) {
        case kDropFileLocal:
            LocalLogin();
            break;
        case kDropFileDoorSys:
            ReadDoorSys();
            drop_file = "DOOR.SYS";
            break;
        case kDropFileDorinfo:
            ReadDorinfo();
            drop_file = Text("DORINFO") + IntToText(uint16_t{DoorState.NodeNumber}) + ".DEF";
            break;
        case kDropFileDoor32:
            ReadDoor32Sys();
            drop_file = "DOOR32.SYS";
            break;
        default:
            break;
    }
    // A drop file that grants nothing (empty, or not what the BBS should have written) ends
    // the call at the first status line; the BBS's log says why.
    if (!drop_file.empty() && DoorState.MinutesAllowed <= 0) {
        ReportOnStandardError(drop_file.str() + " gave the caller no minutes");
        DoorLogError(drop_file.str() + " gave the caller no minutes");
    }
    // A local session is the sysop at the keyboard; with the screen in memory nobody
    // could type, and the door would count the missing keyboard as a hang-up: it stops.
    if (!drop_file.empty() && DoorState.LocalMode != 0 && DoorState.MinutesAllowed > 0 &&
        !ConsoleHasKeyboard()) {
        ReportOnStandardError(drop_file.str() +
                              " names a local session, which needs the sysop's keyboard, and "
                              "there is none: run it on a terminal or name one in DOOR_CONSOLE");
        Halt(kNoKeyboardExitCode);
    }
    // Drop files count COM ports from 1, the FOSSIL from 0.
    DoorState.ComPort = static_cast<int16_t>(DoorState.ComPort - 1);
    DoorState.FirstName = UpperCase(DoorState.FirstName);
    DoorState.LastName = UpperCase(DoorState.LastName);
    if (DoorState.NodeNumber == 0) DoorState.NodeNumber = 1;
}
