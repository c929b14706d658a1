// The BBS's drop files: DORINFOn.DEF, DOOR.SYS and DOOR32.SYS.
#pragma once

void ReadDorinfo();
void ReadDoorSys();
// DOOR32.SYS also names the caller's line: for a remote call, FOSSIL port 0 is the
// descriptor the BBS handed over (unless FOSSIL_COM1 says otherwise).
void ReadDoor32Sys();
