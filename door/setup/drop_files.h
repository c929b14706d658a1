// The BBS's drop files: DORINFOn.DEF, DOOR.SYS and DOOR32.SYS.
#pragma once

void ReadDorinfo();
void ReadDoorSys();
// DOOR32.SYS also names the caller's line: for a remote call, FOSSIL port 0 is the
// descriptor the BBS handed over (unless FOSSIL_COM1 says otherwise).
// A connection of type 0 (local) is a call on port 0 when FOSSIL_COM1 names the line.
void ReadDoor32Sys();
