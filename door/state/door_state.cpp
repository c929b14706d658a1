/*
 * Holds the global record; the host tests compare only the start of BbsSoftware, case-sensitively.
 */
#include "door/state/door_state.h"

DoorStateRecord DoorState;

void ResetDoorState() {
    DoorState = DoorStateRecord{};
}

bool HostIsSynchronet() {
    return DoorState.BbsSoftware.view().starts_with("Synchronet");
}

bool HostIsWwiv() {
    return DoorState.BbsSoftware.view().starts_with("WWIV");
}
