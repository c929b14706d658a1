/*
 * Holds the global record and resets it by assigning a fresh one.
 */
#include "door/setup/door_state.h"

DoorStateRecord DoorState;

void ResetDoorState() {
    DoorState = DoorStateRecord{};
}
