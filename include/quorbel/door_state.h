// The door's one global record, DoorState: caller, BBS, line, time, screen and key-input
// state. Every kit procedure reads and writes it directly. A door reads what it likes (the
// caller's name, the line's rate, AnsiOn, LocalMode...) and sets, between DoorDefaults and
// DoorStart: ConfigFileName (its configuration file, lines 1 to 4 the kit's), ProgramName
// (its name on the status line), HelpScreen (what /? shows); after DoorStart:
// OutOfTimeText (what the caller reads when the time is up; DoorStart empties it, and a
// call that has no time from the start ends with the kit's own); any time: PauseEnabled,
// PausePrompt, StatusLineOn, ChatHook. The other fields are the kit's own bookkeeping.
#pragma once

#include <cstdint>

#include "quorbel/exit_chain.h"
#include "quorbel/export.h"
#include "quorbel/text.h"

using ChatProcedure = void (*)();
using PauseProcedure = void (*)();

struct DoorStateRecord {
    int16_t PollCount = 0;
    Text ConfigFileName;
    int16_t ComPort = 0;
    Text ProgramName;
    Text OutOfTimeText;
    uint8_t NodeNumber = 0;
    Text PausePrompt;
    uint8_t PauseEnabled = 0;
    uint8_t CurrentFore = 0;
    uint8_t CurrentBack = 0;
    uint8_t StatusFore = 0;
    uint8_t StatusBack = 0;
    uint8_t StatusLineOn = 0;
    uint8_t LocalMode = 0;
    Text UserName;
    Text FirstName;
    Text LastName;
    Text UserLocation;
    Text UserPhone;
    Text SysopFirstName;
    Text SysopLastName;
    Text BbsName;
    uint16_t MaxMinutes = 0;
    int16_t SecurityLevel = 0;
    uint32_t BaudRate = 0;  // bits per second, all 32 bits (230400, 460800 ...)
    uint8_t KeyFromRemote = 0;
    // A chat of the door's own for Alt-C (nullptr: DoorChat).
    ChatProcedure ChatHook = nullptr;
    // The page pause the pipe writer calls when PauseEnabled is 1 (DoorDefaults hands in
    // the kit's own); output never waits for keys itself.
    PauseProcedure PauseHook = nullptr;
    uint16_t IdleLimitMinutes = 0;
    Text DropFilePath;
    uint8_t ChatEnded = 0;
    uint8_t UseInt2FIdle = 0;
    uint8_t UnderDesqview = 0;
    uint16_t LineCount = 0;
    int16_t MinutesAllowed = 0;
    ExitProcedure SavedExitProc = nullptr;
    uint8_t StatusNeedsFrame = 0;
    uint16_t StartHour = 0;
    uint16_t StartMinute = 0;
    uint16_t StartSecond = 0;
    uint8_t InChat = 0;
    uint8_t TimeCheckOn = 0;
    uint8_t HungUp = 0;
    uint8_t GraphicsMode = 0;
    uint8_t LowTimeLimit = 0;
    uint8_t DropFileKind = 0;
    uint8_t AnsiOn = 0;
    uint32_t LockedBaud = 0;
    uint8_t PortStatus = 0;
    Text NumberText;
    uint8_t PendingKey = 0;
    uint8_t HasPendingKey = 0;
    int32_t LastActivity = 0;
    // The BBS software as DOOR32.SYS names it (line 4); empty for other drop files.
    Text BbsSoftware;
    // The sysop hung the caller up with Alt-H.
    uint8_t SysopHungUp = 0;
    // How the call ended, for the door log (kEnd... below; 0 until an end is known).
    uint8_t EndReason = 0;
    // The door log holds this call's start line (the start time is known).
    uint8_t CallLogged = 0;
    // The door log holds the end line of the sysop's hang-up already (written before the
    // line drops); a call that a modem kept and that ends some other way gets its own.
    uint8_t EndLogged = 0;
    // A node number the door refused (a switch, a drop file or the local log-in named it),
    // as its message names it; the door log then gives the lines no node's file.
    Text RefusedNode;
    // The help screen /? as the first parameter shows on the sysop's screen before the door
    // stops with exit code 1: its lines, the last one followed by nullptr. nullptr: /? is
    // no switch of the door's.
    const char* const* HelpScreen = nullptr;

    // The local ANSI emulator's own fields.
    Text EmuParamText;
    uint8_t EmuEscSeen = 0;
    uint8_t EmuCsiSeen = 0;
    uint8_t EmuBold = 0;
    uint8_t EmuFore = 0;
    uint8_t EmuBack = 0;
    uint8_t EmuSavedX = 0;
    uint8_t EmuSavedY = 0;
    uint8_t EmuSavedAttr = 0;
};

extern QUORBEL_DOOR_API DoorStateRecord DoorState;

// Drop-file kinds held in DropFileKind.
constexpr uint8_t kDropFileLocal = 1;
constexpr uint8_t kDropFileDoorSys = 2;
constexpr uint8_t kDropFileDorinfo = 3;
constexpr uint8_t kDropFileDoor32 = 4;

// Ends of a call held in EndReason.
constexpr uint8_t kEndQuit = 1;
constexpr uint8_t kEndHangUp = 2;
constexpr uint8_t kEndSysopHangUp = 3;
constexpr uint8_t kEndOutOfTime = 4;
constexpr uint8_t kEndInactivity = 5;
constexpr uint8_t kEndFatal = 6;
