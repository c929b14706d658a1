// Sessions from binkd's text log, for a sysop who turns binkd's fdinhist and fdouthist on
// only now and wants the past listed too. binkd writes every line alike: its level sign,
// the day, month and time, the process number and the text:
//
//   + 17 Dec 08:24:21 [9234] call to 2:5020/2@fidonet
//   - 17 Dec 08:24:21 [9234] SYS Node Beta
//   - 17 Dec 08:24:21 [9234] LOC Betatown
//   + 17 Dec 08:24:22 [9234] done (to 2:5020/2@fidonet, OK, S/R: 1/0 (1234/0 bytes))
//
// A session is one process's lines from its start ("call to" or "incoming session") to
// its "done" line: "to" an outbound session, "from" an inbound one; the SYS and LOC lines
// between name the remote. It ends at its done line whatever that says, where the same
// process number starts another session, or where the process is logged as ended
// ("rc(9234)=0", "process 9234 exited by signal 9"): nothing of one session passes to the
// next. Only a done line that names the remote's address makes a session to write ("done
// (?, failed, ...)" names none: a port scan, a refused call; binkd records those in
// neither file); everything else that is not written is counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "viewer/binkd_record.h"

// A log line's date and time without a year (binkd writes none): the seconds since
// 1 January 00:00:00 in a calendar whose months all have 31 days, so that a later moment
// of the same year is a larger number.
using LogMoment = uint32_t;
constexpr LogMoment kLogDay = 86400;

struct LoggedBinkdSession {
    bool outbound = false;
    BinkdRecord record;  // texts cut as binkd cuts them; the stamps wait for the year
    LogMoment start = 0, end = 0;
};

// What was read and what was passed over, for the sysop to be told.
struct BinkdLogCounts {
    std::size_t sessions = 0;     // done lines with a remote: sessions to write
    std::size_t no_remote = 0;    // "done (?, ...)"
    std::size_t bad_done = 0;     // done lines in no form known (cut or garbled)
    std::size_t unfinished = 0;   // sessions started that never came to a done line
    std::size_t given_up = 0;     // open sessions given up, the longest quiet first
    std::size_t clamped = 0;      // byte counts above 32 bits, written as 4294967295
    std::size_t long_lines = 0;   // lines longer than kLongestLine
    std::size_t other_lines = 0;  // lines not in binkd's form
};

// Reads a log given in pieces of any size; hands over each session as its done line is
// read, in the log's order. Memory stays bounded whatever the log: a line is held up to
// kLongestLine bytes, and at most kMostOpen sessions are open at once (a new one gives up
// the one that has been quiet longest: in a real log, a call that failed without its end
// being logged).
class BinkdLogReader {
  public:
    // binkd's own lines are at most about 1,060 bytes.
    static constexpr std::size_t kLongestLine = 4096;
    static constexpr std::size_t kMostOpen = 4096;

    using Found = std::function<void(const LoggedBinkdSession&)>;
    explicit BinkdLogReader(Found found) : found_(std::move(found)) {}

    void Feed(std::string_view bytes);
    // The log's end: a last line without its line end is read, and the sessions still
    // open count as unfinished.
    void Finish();

    const BinkdLogCounts& Counts() const { return counts_; }
    std::size_t OpenSessions() const { return open_.size(); }

  private:
    struct Open {
        LogMoment start = 0;
        std::string name, location;  // at most what binkd's record holds
        std::list<uint32_t>::iterator age;
    };

    void Line(std::string_view line);
    void Piece(std::string_view piece);
    Open& Opened(uint32_t process, LogMoment start);
    void Close(uint32_t process);

    Found found_;
    std::string line_;
    bool too_long_ = false;
    std::unordered_map<uint32_t, Open> open_;
    std::list<uint32_t> quiet_;  // the open processes, the longest quiet first
    BinkdLogCounts counts_;
};

// A session's moments and, once counted, its done line's year.
struct SessionTimes {
    LogMoment start = 0, end = 0;
    uint16_t year = 0;
    bool outbound = false;
};

// The year of the log's last done line when the sysop names none: the latest year in
// which that date is not after now (local time), so never in the future: a date still to
// come this year is last year's. A day's grace allows for a log kept in a zone ahead of
// the tool's (on 31 December a date of 1 January within that day is next year's).
int LastLoggedYear(LogMoment last_done, std::time_t now);

// Counts the years back from the last done line's, last_year. binkd logs in time order, so
// its done lines' dates rise; a year has passed where one is dated more than a day before
// the one above it (a day or less is a clock set back, as at the end of summer time).
void CountYears(std::vector<SessionTimes>& sessions, int last_year);

// binkd's stamps for a session: its start is in its done line's year unless it lies more
// than a day after the done line (a session over new year's eve). False when a date is
// none in its year (29 February of a year counted wrongly) or outside 1970 to 2106.
bool SessionStamps(const SessionTimes& times, uint32_t& start, uint32_t& end);
