// The door's command line, as the BBS gave it (RunProgram records it).
#pragma once

#include "quorbel/export.h"
#include "quorbel/text.h"

// How many parameters follow the program's name.
QUORBEL_DOOR_API int ParamCount();
// Parameter index, from 1; empty when there is no such parameter.
QUORBEL_DOOR_API Text ParamStr(int index);
