// STUB: to be replaced by the platform core.
#include "platform/signals.h"

void InstallSignalHandlers() {}
bool HangupSignalled() { return false; }
int SignalWakeFd() { return -1; }
