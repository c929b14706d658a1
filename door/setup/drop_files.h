// The BBS's drop files: DORINFOn.DEF and DOOR.SYS.
#pragma once

void ReadDorinfo();
void ReadDoorSys();
