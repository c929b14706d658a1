// Plain lines for whoever started the program, on its standard output and standard error.
// A BBS that runs the door without a terminal keeps the sysop's screen in memory, where
// nobody reads it; it logs what a door writes on standard error. Code page 437 text is
// written as UTF-8 glyphs without colours; control bytes become blanks, so nothing in a
// line can act on a terminal. Nothing is written to a stream that is the caller's line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The sysop's screen is drawn nowhere: it lives in memory only.
bool SysopScreenUnseen();

// Tells whether a descriptor is the caller's line; the wiring that knows the lines sets it
// (nullptr: no line is known, every stream is whoever started the program).
void SetCallersLineCheck(bool (*is_callers_line)(int fd));

// One line on standard output, at once.
void WritePlainLine(std::string_view text);

// One line for standard error, "quorbel: " in front. It is kept until the program ends and
// written after the sysop's terminal was given back, so that it stands below the picture.
void ReportOnStandardError(std::string_view text);
// The same, only while the sysop's screen is unseen: a copy of what that screen shows.
void ReportIfScreenUnseen(std::string_view text);

// The same line written at once (a warning while the program goes on), unless standard
// error is the caller's line.
void WriteStandardErrorLine(std::string_view text);

// Writes the kept lines to standard error (the program's frame, at its very end).
void WriteStandardErrorReports();

// The kept lines as they will be written, prefix included (tests); forgets them.
const std::vector<std::string>& PendingReports();
void ResetReports();
