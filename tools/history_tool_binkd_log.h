// Sessions from binkd's text log, for a sysop who turns binkd's fdinhist and fdouthist on
// only now and wants the past listed too. A session is the "done" line of one binkd
// process with that process's "SYS" and "LOC" lines:
//
//   + 17 Dec 08:24:21 [9234] call to 2:5020/2@fidonet
//   - 17 Dec 08:24:21 [9234] SYS Node Beta
//   - 17 Dec 08:24:21 [9234] LOC Betatown
//   + 17 Dec 08:24:22 [9234] done (to 2:5020/2@fidonet, OK, S/R: 1/0 (1234/0 bytes))
//
// "to" is an outbound session, "from" an inbound one. The start is the "call to" or
// "incoming session" line (else the process's first line), the end the "done" line. The
// log names no year: the last session is in last_year, and each time the month goes back
// from one session to the next a year has passed.
#pragma once

#include <cstdio>
#include <vector>

#include "viewer/binkd_record.h"

struct LoggedBinkdSession {
    bool outbound = false;
    BinkdRecord record;
};

// Every session in the log, in its order; texts cut as binkd cuts them in its records.
std::vector<LoggedBinkdSession> ReadBinkdLog(std::FILE* log, int last_year);
