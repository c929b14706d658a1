// The program's main sequence: a door call (the kit shows the help screen for /?).
#pragma once

void QuorbelMain();
