// How a door starts.
#pragma once

#include "quorbel/export.h"

// The kit's defaults (status line on, five minutes of inactivity allowed, configuration file
// door.cfg). First thing in the door's main body; the door then sets its own names in
// DoorState (ConfigFileName, ProgramName, HelpScreen).
QUORBEL_DOOR_API void DoorDefaults();
// Starts the call: /? with a help screen shows it and stops (exit code 1); the command
// line's switches (/N node, /D drop-file directory, /L local, /B rate), the configuration
// file (line 1 the BBS, 2 the sysop, 3 the drop file: LOCAL, DOOR.SYS, DORINFO.DEF or
// DOOR32.SYS, 4 a locked rate), the drop file or the local log-in, the caller's line, the
// status line, the door log's start line. A start that cannot go on stops the door with a
// message (exit code 1).
QUORBEL_DOOR_API void DoorStart();
