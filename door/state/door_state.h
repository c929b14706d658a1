// The door's one global record (quorbel/door_state.h) and what the kit alone asks of it.
#pragma once

#include "quorbel/door_state.h"

// Every field back to zero, empty or none, as at program start (tests).
void ResetDoorState();

// The BBS as DOOR32.SYS line 4 names it: the line starts with the name the BBS writes
// there ("Synchronet BBS for Linux  Version 3.22a", "WWIV 5.9.0"); a name further on in
// the line is not the BBS's.
bool HostIsSynchronet();
// WWIV writes the time left on line 9 in seconds.
bool HostIsWwiv();
