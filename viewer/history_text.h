// The readable text form of a history record, one record per line, used by the
// quorbel-history tool and by tests to build history files:
//
//   1997-09-08 09:05:03 2:280/1027.0 secs=125 rcvd=10234 sent=554 name="The Byte Barn" loc="Kiel,
//   DE"
//
// Date (year-month-day), start time (hours:minutes:seconds) and address (zone:net/node.point,
// ".point" optional) come first, in that order; then key=value fields in any order, each at
// most once: secs (connect seconds), rcvd and sent (signed), name (system name, at most 30
// bytes) and loc (location, at most 38 bytes). A missing field is 0 or empty. Numbers are
// plain decimal. A text is quoted: inside the quotes \" is a quote, \\ a backslash and \xHH
// any byte (code page 437); other bytes from 20h up stand for themselves. A text without
// blanks, quotes or backslashes may also stand unquoted. Blank lines and lines starting
// with # are not records.
//
// binkd's sessions (116-byte records) have a form of their own, in the same manner:
//
//   2026-12-17 08:24:21 2:5020/2.0 secs=75 rcvd=0 sent=1234 domain="fidonet" name="Node Beta"
//   loc="Betatown"
//
// Date and time are the session's start (the stamp read as UTC, which is binkd's wall
// clock); secs is end - start (negative when a record ends before it starts); rcvd and sent
// are unsigned (0 to 4294967295); domain, name and loc hold at most 16, 32 and 40 bytes and
// no NUL (binkd itself writes at most 15, 31 and 39); cost, unsigned, is written only when it
// is not 0.
//
// Lines may be longer than a Text (255 bytes), so this form uses std::string.
#pragma once

#include <string>
#include <string_view>

#include "viewer/binkd_record.h"
#include "viewer/history_record.h"

// Text as printable ASCII for a terminal: a backslash (and quote, unless it is NUL) after a
// backslash, control bytes and bytes above 7Eh as \xHH.
std::string EscapedText(std::string_view text, char quote = '\0');

// True for a line that holds no record: empty, blanks only, or a # comment.
bool IsHistoryTextComment(std::string_view line);

// One record's line, every field written out; parses back to the same record.
std::string FormatHistoryLine(const HistoryRecord& record);

// Parses one record line. On failure returns false and says what is wrong in error.
bool ParseHistoryLine(std::string_view line, HistoryRecord& record, std::string& error);

// The same for binkd's sessions.
std::string FormatBinkdLine(const BinkdRecord& record);
bool ParseBinkdLine(std::string_view line, BinkdRecord& record, std::string& error);
