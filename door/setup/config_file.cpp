// STUB: to be replaced.
#include "door/setup/config_file.h"

void DoorReadConfig() {}
