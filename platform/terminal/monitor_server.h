// The door's side of the sysop's monitors: a Unix socket on which monitors of the door's
// own user (or root) attach, see the sysop's screen live and type the sysop's keys.
//
// A monitor never costs the call anything: sockets never block, a monitor that does not
// keep up loses frames and gets the whole picture when it reads again, and a monitor that
// breaks the protocol or goes away is dropped alone.
#pragma once

#include <sys/types.h>

#include <string>

// How many monitors may watch one door at once.
constexpr int kMaxMonitors = 8;

// The socket path for template (DOOR_MONITOR): every "%N" becomes the node number.
std::string MonitorSocketPath(const std::string& path_template, int node);

// Whether a directory (its owner and mode) may hold the socket of a door running as user
// self: it belongs to that user or root, and nobody else may write into it unless it is
// sticky (as /tmp), where nobody else can remove or rename what the door made. why says
// what is wrong when it may not.
bool MonitorDirectorySafe(uid_t owner, mode_t mode, uid_t self, std::string& why);

// Listens on DOOR_MONITOR (with the node number put in) when it is set, for the rest of
// the run: the console shows every picture to the monitors too, and takes their keys as
// local keys. The socket goes when the console is given back at the end. A path that is
// in use by a running door or cannot be made, or a directory that others could change
// under the door, costs one line on standard error.
void MonitorStart(int node);

// Stops listening and drops every monitor at once (tests); the console is the one before.
void MonitorStop();
