// The viewer's main loop over the menu's choices.
#pragma once

void MenuLoop();
