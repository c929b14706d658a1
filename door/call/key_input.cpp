// Key input from the caller and the local keyboard, the carrier watch and the sysop keys.
#include "door/call/key_input.h"

#include "door/call/door_log.h"
#include "door/call/multitasker.h"
#include "door/call/status_line.h"
#include "door/output/saved_screen.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "quorbel/chat.h"

namespace {

// Passes of the key-wait loop between time-slice releases and status-line refreshes.
constexpr int16_t kPassesPerSlice = 1000;
// Alt-H: how long the line stays down before the wait looks at carrier again.
constexpr uint32_t kHangUpDelayMs = 1000;

// What one pass of the wait has found so far.
struct Wait {
    uint8_t key = 0;
    bool done = false;
    bool chatted = false;  // a sysop chat ran and has ended
};

// Alt-H. A modem drops the call when DTR goes down; a socket that is the caller's own
// connection is shut, a pipe or terminal closed; the carrier watch then ends the call.
// Synchronet keeps the caller's connection to itself and relays it through a socket that
// the later doors of the same call use too: it is asked instead, by hangup.now in its node
// directory (the drop file's), which it looks for when the door ends, at once. The name is
// exactly that: a HANGUP.NOW already there is another file, which Synchronet does not read.
// Should that file not be made, the caller is back at the BBS rather than every later door
// broken.
void SysopHangsUp() {
    if (DoorState.LocalMode == 0) {
        DoorState.SysopHungUp = 1;
        DoorLogSysopHangUp();
        if (HostIsSynchronet()) {
            if (!CreateEmptyFileIn(DoorState.DropFilePath, "hangup.now")) {
                ReportOnStandardError("hangup.now cannot be made in the drop file's directory");
            }
            DoorUserHungUp();
        }
    }
    FossilLowerDtr();
    ConsoleDelay(kHangUpDelayMs);
}

// The chat scrolls the screens away; when it ends, both are drawn again as they were.
void RunChat() {
    DoorState.InChat = 1;
    const SavedScreen before = DoorSaveScreen();
    if (DoorState.ChatHook != nullptr) {
        DoorState.ChatHook();
    } else {
        DoorChat();
    }
    DoorRepaintScreen(before);
    DoorState.InChat = 0;
}

// The second half of an extended local key: the sysop's hot keys, or a scan code that the
// caller of DoorGetKey receives on its next call.
void ExtendedKey(uint8_t scan, Wait& wait) {
    if (scan == kScanAltC && DoorState.InChat == 0) {
        RunChat();
        wait.key = 0;  // the wait goes on for a key after the chat
        wait.chatted = true;
    } else if (scan == kScanAltC) {
        DoorState.ChatEnded = 1;  // Alt-C inside the chat ends it
        wait.key = 0;
        wait.done = true;
    } else if (scan == kScanAltH) {
        // The key keeps the scan code; the carrier watch ends the call once the modem drops.
        wait.key = scan;
        SysopHangsUp();
    } else {
        DoorState.PendingKey = scan;
        DoorState.HasPendingKey = 1;
        wait.key = 0;
        wait.done = true;
    }
}

// In local mode the sysop is the caller: a terminal that has hung up (or none at all) is
// a caller who has hung up, once the keys typed before are taken.
bool SysopGone() {
    return DoorState.LocalMode != 0 && !ConsoleHasKeyboard() && !ConsoleKeyWaiting();
}

// A local key replaces a caller's character read in the same pass.
void LocalKey(Wait& wait) {
    if (!ConsoleKeyWaiting()) return;
    wait.key = ConsoleGetKey();
    if (wait.key == 0 && ConsoleKeyWaiting()) {
        ExtendedKey(ConsoleGetKey(), wait);
    } else {
        wait.done = true;
    }
}

void CountPass() {
    if (++DoorState.PollCount < kPassesPerSlice) return;
    GiveTimeSlice();
    if (DoorState.StatusLineOn != 0) DoorStatusLine();
    DoorState.PollCount = 0;
}

// The door's one key wait. With give_back_after_chat it ends without a key (false) once a
// sysop chat has ended, for a wait of its caller's own to go on.
bool WaitForKey(uint8_t& key, bool give_back_after_chat) {
    if (DoorState.HasPendingKey == 1) {
        DoorState.HasPendingKey = 0;
        key = DoorState.PendingKey;
        return true;
    }
    Wait wait;
    DoorState.KeyFromRemote = 0;
    MarkActivity();  // inactivity counts from the start of this wait
    for (;;) {
        if (DoorState.LocalMode == 0 && !FossilCarrier()) DoorUserHungUp();
        // A caller's byte is never a hot key; a 0 from the line is returned as 0.
        if (DoorState.LocalMode == 0 && DoorReadRemote(wait.key)) {
            DoorState.KeyFromRemote = 1;
            wait.done = true;
        }
        LocalKey(wait);
        if (wait.chatted && give_back_after_chat) return false;
        if (!wait.done && SysopGone()) DoorUserHungUp();
        CountPass();
        if (!wait.done) DoorCheckIdle();
        if (wait.done) {
            key = wait.key;
            return true;
        }
    }
}

}  // namespace

uint8_t DoorGetKey() {
    uint8_t key = 0;
    WaitForKey(key, false);
    return key;
}

bool DoorTakeKey(uint8_t& key) {
    return WaitForKey(key, true);
}

bool DoorKeyWaiting() {
    if (DoorState.StatusLineOn != 0) DoorStatusLine();
    bool waiting = DoorState.LocalMode == 0 && FossilCharReady();
    if (!waiting) waiting = ConsoleKeyWaiting();
    // A caller who hung up counts as something waiting, so that the poller's DoorGetKey
    // ends the call at once instead of the inactivity limit doing it minutes later.
    if (!waiting && DoorState.LocalMode == 0 && !FossilCarrier()) return true;
    if (!waiting && SysopGone()) return true;
    if (!waiting) DoorCheckIdle();
    return waiting;
}

void DoorUserHungUp() {
    // For the sysop only: the caller is gone.
    const bool by_sysop = DoorState.SysopHungUp != 0;
    ConsoleLineEnd();
    ConsoleWrite(by_sysop ? "Sysop hung up the caller!  Returning to BBS!"
                          : "User Hung up!  Returning to BBS!");
    ConsoleLineEnd();
    DoorState.HungUp = 1;
    DoorState.EndReason = by_sysop ? kEndSysopHangUp : kEndHangUp;
    Halt(0);
}

bool DoorReadRemote(uint8_t& ch) {
    if (!FossilCharReady()) return false;
    FossilReadChar(ch);
    return true;
}
