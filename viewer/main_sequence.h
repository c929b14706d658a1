// The program's main sequence: the help screen or a door call.
#pragma once

void QuorbelMain();
void ShowHelpScreen();
