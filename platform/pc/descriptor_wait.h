// The platform's waits on one descriptor (room on the caller's line, a connection being
// made, input on the line) that the break cuts short: SIGINT, SIGTERM, or Ctrl-C at the
// sysop's keyboard, whose keys are taken into the key buffer while the wait lasts.
#pragma once

enum class WaitEnd {
    Ready,     // the descriptor reported one of the events (or an error or hang-up)
    TimedOut,  // the time is up
    Break,     // a break came: the program is on its way out
};

// Waits up to timeout_ms for events (as poll takes them) on fd; revents, when given, gets
// what poll reported for fd. After a break every wait ends at once with Break.
WaitEnd WaitForDescriptor(int fd, short events, int timeout_ms, short* revents = nullptr);
