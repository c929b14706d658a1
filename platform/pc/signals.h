// Signals as the emulated PC sees them: SIGINT and SIGTERM are the break key, SIGPIPE is
// ignored, SIGWINCH (the sysop's terminal changed size) is only noted, SIGHUP is only noted (a line
// or terminal that goes away is noticed on its own descriptor; the Linux FOSSIL driver reads the
// note for a line on the controlling terminal or standard input).
#pragma once

void InstallSignalHandlers();
bool HangupSignalled();
// True once after each SIGWINCH: the terminal's size is to be read again.
bool TakeWindowChanged();
// Read end of a self-pipe that turns readable when a signal arrives (wakes waits), or -1.
int SignalWakeFd();
// Empties the self-pipe once a wait has woken on it (the flags keep what happened).
void DrainSignalWake();
