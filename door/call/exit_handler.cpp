// The door's exit procedure, which hands the line and the local screen back in order, and
// the fatal stop of the start-up.
#include "door/call/exit_handler.h"

#include "door/call/door_log.h"
#include "door/call/status_line.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"

namespace {

// Resets the caller's colours and attributes, whatever the caller's graphics mode.
constexpr const char* kResetAttributes = "\x1B[0m";

constexpr uint8_t kFatalColour = 12;  // light red
constexpr unsigned kLowToneHz = 800;
constexpr unsigned kHighToneHz = 1000;
constexpr uint32_t kToneMs = 100;
constexpr uint32_t kFatalPauseMs = 1000;

void CloseCallerLine() {
    if (FossilCarrier()) {
        FossilSend(kResetAttributes);
        FossilFlushOutput();  // everything sent so far reaches the caller
    } else {
        FossilPurgeOutput();  // nobody is left to receive it
    }
    FossilDeinit();
}

void Tone(unsigned hz) {
    ConsoleTone(hz);
    ConsoleDelay(kToneMs);
}

}  // namespace

void DoorExitHandler() {
    DoorLogEnd();
    if (DoorState.LocalMode == 0) CloseCallerLine();
    NormalCursor();
    ConsoleSetFore(7);
    ConsoleSetBack(0);
    SetExitProc(DoorState.SavedExitProc);  // the earlier exit procedure runs next
}

void DoorFatal(const Text& message) {
    DoorState.EndReason = kEndFatal;
    DoorLogError(message.view());
    ConsoleSetFore(kFatalColour);
    ConsoleLineEnd();
    ConsoleWrite(message.view());
    ConsoleLineEnd();
    ReportIfScreenUnseen(message.view());
    for (int beep = 0; beep < 2; ++beep) {
        Tone(kLowToneHz);
        Tone(kHighToneHz);
    }
    ConsoleToneOff();
    ConsoleDelay(kFatalPauseMs);
    Halt(1);
}
