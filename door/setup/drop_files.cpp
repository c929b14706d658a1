// STUB: to be replaced.
#include "door/setup/drop_files.h"

void ReadDorinfo() {}
void ReadDoorSys() {}
