// The door's help screen, shown for /? before anything else starts.
#pragma once

// True when the first parameter is /? and the door has a help screen (DoorState.HelpScreen).
bool HelpScreenAsked();
// The help screen's lines on the sysop's screen; when nobody sees that screen (door /? |
// less, or no terminal at all) also as plain lines on standard output.
void ShowHelpScreen();
