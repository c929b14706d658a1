// The door's log for the sysop (DOOR_LOG): one line when a call starts, one when it ends,
// and one for every error that stops the door's start-up.
#pragma once

#include <string_view>

// Node, caller's name, drop file and the caller's line; after the drop file was read.
void DoorLogStart();
// How the call ended (DoorState.EndReason, else told by the exit code), the exit code and
// the minutes used; from the exit handler, at every end after the start-up.
void DoorLogEnd();
// The end of a call the sysop hangs up, written before the door drops the line: a BBS may
// kill the door the moment the line goes (WWIV's Listen Socket Port does). DoorLogEnd then
// writes nothing more.
void DoorLogSysopHangUp();
// A message the start-up stopped with.
void DoorLogError(std::string_view message);
