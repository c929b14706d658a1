// The sysop's log: DOOR_LOG=PATH (%N in it becomes the node number) appends one line per
// event to that file, DOOR_LOG=syslog sends the lines to the system log (ident quorbel).
// Each line starts with the local time in ISO 8601 and the process; a control byte in
// the text (or any byte beyond ASCII) is written as \xNN, so that one event stays one line and
// nothing in it can act on the terminal of the sysop who reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Appends one line. The log is opened at the first line (node: what %N becomes; none for a
// node the door refused, which then gets no file of its own), append-only, never through a
// symbolic link, only as a regular file of the door's user (or root) with no other name,
// and never on a caller's line; a new one is made 0640. When it cannot be, a line on
// standard error says why and the lines go nowhere. A line is written whole or not at all
// (a full disk): a line on standard error says once that the log is losing lines. Without
// DOOR_LOG, nothing. An error goes to the system log as such.
void AppendLogLine(std::optional<unsigned> node, std::string_view text, bool error = false);

// Closes the log and forgets it was opened (tests).
void ResetLogFile();
