// Load-time defaults and the door start-up.
#pragma once

void DoorDefaults();
void DoorStart();
void DoorReadDropFile();
