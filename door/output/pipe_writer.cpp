// STUB: to be replaced.
#include "door/output/pipe_writer.h"

void DoorSend(const Text&) {}
void DoorSendLine(const Text&) {}
void DoorNewLine() {}
void DoorWrite(const Text&) {}
void DoorWriteLn(const Text&) {}
void DoorPause() {}
