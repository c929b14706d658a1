/*
 * Turns a binkd log, fed in chunks of any size, into session records, then works out the years
 * that the log's dates lack. Feed joins chunks into lines, Line splits those at NULs, and Piece
 * parses the result and updates the sessions open per process number. A done line closes its
 * session and, if well formed, hands it to found_. Finish must follow the last Feed, since it
 * handles an unended last line and counts sessions left open. The free functions at the end come
 * afterwards: LastLoggedYear dates the newest session, CountYears works back from it, and
 * SessionStamps makes the final stamps.
 */
#include "tools/history_tool_binkd_log.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// text is a view into the line that was parsed, so it must not outlive that line's buffer.
struct ParsedLine {
    LogMoment moment = 0;
    uint32_t process = 0;
    std::string_view text;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of digits only (no sign, no blank) that fits value.
template <typename T>
bool Number(std::string_view text, T& value) {
    if (!AllDigits(text)) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

int MonthOf(std::string_view name) {
    constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == kMonths[i]) return i + 1;
    }
    return 0;
}

// Counts every month as 31 days, so moments keep calendar order without knowing the year, and
// StampIn can divide the parts out again. 2 Mar gives day 2 * 31 + 1 = 63; back again, 63 / 31 + 1
// = 3 and 63 % 31 + 1 = 2.
LogMoment MomentOf(int month, int day, int hour, int minute, int second) {
    return static_cast<LogMoment>(((month - 1) * 31 + day - 1) * int{kLogDay} + hour * 3600 +
                                  minute * 60 + second);
}

// "C DD Mon HH:MM:SS [PID] TEXT", C binkd's level sign (or a blank).
bool ParseLine(std::string_view line, ParsedLine& parsed) {
    // The length check comes first, as it makes the fixed positions below valid to read.
    if (line.size() < 22 || line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[11] != ':' ||
        line[14] != ':' || line[17] != ' ' || line[18] != '[') {
        return false;
    }
    int day = 0, hour = 0, minute = 0, second = 0;
    const int month = MonthOf(line.substr(5, 3));
    if (month == 0 || !Number(line.substr(2, 2), day) || !Number(line.substr(9, 2), hour) ||
        !Number(line.substr(12, 2), minute) || !Number(line.substr(15, 2), second) || day < 1 ||
        day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    const std::size_t close = line.find(']', 19);
    if (close == std::string_view::npos || !Number(line.substr(19, close - 19), parsed.process)) {
        return false;
    }
    const std::string_view rest = line.substr(close + 1);
    if (!rest.empty() && rest[0] != ' ') return false;
    // A leap second, logged as 60, becomes 59, so a moment never spills into the next minute.
    parsed.moment = MomentOf(month, day, hour, minute, std::min(second, 59));
    parsed.text = rest.substr(rest.empty() ? 0 : 1);
    return true;
}

// "Z:N/F" or "Z:N/F.P", every number 0 to 65535.
bool ParseAddress(std::string_view a, BinkdRecord& r) {
    const std::size_t colon = a.find(':'), slash = a.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
        return false;
    }
    const std::size_t dot = a.find('.', slash);
    const std::size_t node_end = dot == std::string_view::npos ? a.size() : dot;
    return Number(a.substr(0, colon), r.Zone) &&
           Number(a.substr(colon + 1, slash - colon - 1), r.Net) &&
           Number(a.substr(slash + 1, node_end - slash - 1), r.Node) &&
           (dot == std::string_view::npos || Number(a.substr(dot + 1), r.Point));
}

// A byte count as binkd logs it (64 bits); one above what the record's 32 bits hold is
// written as the largest they do, and counted.
bool Amount(std::string_view digits, uint32_t& value, std::size_t& clamped) {
    if (!AllDigits(digits)) return false;
    uint64_t wide = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    // Only digits get this far, so out of range can only mean too large: 5000000000 fits 64 bits
    // but is stored as 4294967295, and a number beyond 64 bits ends the same way.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && wide > UINT32_MAX)) {
        value = UINT32_MAX;
        ++clamped;
        return true;
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

std::string Cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, width - 1));
}

}  // namespace

void BinkdLogReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        // A line over the limit is dropped whole: too_long_ stays set across calls until its line
        // end arrives, so its tail is not taken for a new line and it is counted once.
        if (!too_long_ && line_.size() + part.size() > kLongestLine) {
            too_long_ = true;
            ++counts_.long_lines;
            line_.clear();
        }
        if (!too_long_) line_.append(part);
        if (end == std::string_view::npos) return;
        if (!too_long_) Line(line_);
        line_.clear();
        too_long_ = false;
        bytes.remove_prefix(end + 1);
    }
}

void BinkdLogReader::Finish() {
    // The last line goes first, because it may itself be the done line that closes a session
    // counted as unfinished below.
    if (!too_long_ && !line_.empty()) Line(line_);
    line_.clear();
    too_long_ = false;
    counts_.unfinished += open_.size();
    open_.clear();
    quiet_.clear();
}

// binkd writes no NUL; a run of them is where a crash cut the log (the file's length
// written, its last bytes not), and what follows is the next line binkd wrote after its
// restart. So NULs end a piece of a line as a line end does.
void BinkdLogReader::Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty()) {
        const std::size_t nul = line.find('\0');
        // A NUL at the front means an empty piece, which is skipped; a run of NULs thus adds
        // nothing to other_lines.
        if (nul != 0) Piece(line.substr(0, nul));
        if (nul == std::string_view::npos) return;
        line.remove_prefix(nul + 1);
    }
}

// Finds or starts the session of a process and marks it as the most recently heard from. open_ and
// quiet_ hold the same processes, with quiet_ ordered from longest silent to latest; splice moves
// the entry without invalidating the stored age iterator.
BinkdLogReader::Open& BinkdLogReader::Opened(uint32_t process, LogMoment start) {
    if (const auto found = open_.find(process); found != open_.end()) {
        quiet_.splice(quiet_.end(), quiet_, found->second.age);
        return found->second;
    }
    if (open_.size() >= kMostOpen) {
        // At the limit the longest silent session makes room. Its number is read from the front of
        // quiet_, so the pop has to come second.
        open_.erase(quiet_.front());
        quiet_.pop_front();
        ++counts_.given_up;
    }
    Open& session = open_[process];
    session.start = start;
    session.age = quiet_.insert(quiet_.end(), process);
    return session;
}

void BinkdLogReader::Close(uint32_t process) {
    const auto found = open_.find(process);
    if (found == open_.end()) return;
    // The list entry goes first, since the iterator to it lives in the map entry erased next.
    quiet_.erase(found->second.age);
    open_.erase(found);
}

void BinkdLogReader::Piece(std::string_view piece) {
    ParsedLine parsed;
    if (!ParseLine(piece, parsed)) {
        ++counts_.other_lines;
        return;
    }
    const std::string_view text = parsed.text;
    if (StartsWith(text, "call to ") || StartsWith(text, "incoming session")) {
        // A new start line for a process that still has a session means the old one never reached
        // its done line; without the Close, Opened would return the old session with its old
        // start.
        if (open_.count(parsed.process) != 0) {
            ++counts_.unfinished;
            Close(parsed.process);
        }
        Opened(parsed.process, parsed.moment);
        return;
    }
    if (StartsWith(text, "SYS ")) {
        Opened(parsed.process, parsed.moment).name = Cut(text.substr(4), kBinkdNameWidth);
        return;
    }
    if (StartsWith(text, "LOC ")) {
        Opened(parsed.process, parsed.moment).location = Cut(text.substr(4), kBinkdLocationWidth);
        return;
    }
    // The parent's word that a process has ended: "rc(9234)=0", "process 9234 exited by
    // signal 9". A session of that process still open never came to its done line.
    uint32_t ended = 0;
    std::string_view number;
    if (StartsWith(text, "rc(")) {
        number = text.substr(3, text.find(")=") - 3);
    } else if (StartsWith(text, "process ") && text.find(" exited") != std::string_view::npos) {
        number = text.substr(8, text.find(" exited") - 8);
    }
    // The process that ended is the one named in the text, not the one that wrote the line. If no
    // valid number was found, the line is treated like any other below.
    if (!number.empty() && Number(number, ended)) {
        if (open_.count(ended) != 0) {
            ++counts_.unfinished;
            Close(ended);
        }
        return;
    }
    if (!StartsWith(text, "done (")) {
        // Other lines only refresh the age of a session already open; they never start one.
        if (open_.count(parsed.process) != 0) Opened(parsed.process, parsed.moment);
        return;
    }
    // "done (to|from Z:N/F[.P][@domain], OK|failed, S/R: a/b (SENT/RECEIVED bytes))".
    LoggedBinkdSession session;
    const auto open = open_.find(parsed.process);
    // A done line with no open session still counts, with its own moment as both start and end.
    session.start = open != open_.end() ? open->second.start : parsed.moment;
    session.end = parsed.moment;
    BinkdRecord& r = session.record;
    if (open != open_.end()) {
        r.SystemName = Text(std::string_view(open->second.name));
        r.Location = Text(std::string_view(open->second.location));
    }
    // Close erases the entry that open points to, so the start, name and location are read before
    // it. It also runs ahead of the checks below, so a malformed done line still ends the session.
    Close(parsed.process);
    std::string_view rest = text.substr(6);
    if (StartsWith(rest, "?")) {
        ++counts_.no_remote;
        return;
    }
    session.outbound = StartsWith(rest, "to ");
    if (!session.outbound && !StartsWith(rest, "from ")) {
        ++counts_.bad_done;
        return;
    }
    rest.remove_prefix(session.outbound ? 3 : 5);
    const std::size_t comma = rest.find(", ");
    std::string_view address = rest.substr(0, comma);
    if (const std::size_t at = address.find('@'); at != std::string_view::npos) {
        r.Domain = Text(address.substr(at + 1).substr(0, kBinkdDomainWidth - 1));
        address = address.substr(0, at);
    }
    constexpr std::string_view kEnd = " bytes))";
    // The last " (" starts the byte counts: in "to 2:5020/1042, OK, S/R: 1/2 (100/2500 bytes))" it
    // leaves "100/2500" as amounts.
    const std::size_t open_bytes = rest.rfind(" (");
    const bool ends_right =
        rest.size() >= kEnd.size() && rest.substr(rest.size() - kEnd.size()) == kEnd;
    if (comma == std::string_view::npos || !ParseAddress(address, r) || !ends_right ||
        open_bytes == std::string_view::npos || open_bytes < comma) {
        ++counts_.bad_done;
        return;
    }
    const std::string_view amounts =
        rest.substr(open_bytes + 2, rest.size() - kEnd.size() - open_bytes - 2);
    const std::size_t slash = amounts.find('/');
    std::size_t clamped = 0;
    if (slash == std::string_view::npos || !Amount(amounts.substr(0, slash), r.Sent, clamped) ||
        !Amount(amounts.substr(slash + 1), r.Received, clamped)) {
        ++counts_.bad_done;
        return;
    }
    // Added only now, so that a rejected done line leaves no trace in the clamped count.
    counts_.clamped += clamped;
    ++counts_.sessions;
    found_(session);
}

namespace {

// The stamp of a moment in a year; false when the date is none in that year.
bool StampIn(LogMoment moment, int year, uint32_t& stamp) {
    const uint32_t in_day = moment % kLogDay, days = moment / kLogDay;
    const WallClock wall{static_cast<uint16_t>(std::clamp(year, 0, 65535)),
                         static_cast<uint16_t>(days / 31 + 1),
                         static_cast<uint16_t>(days % 31 + 1),
                         static_cast<uint16_t>(in_day / 3600),
                         static_cast<uint16_t>(in_day / 60 % 60),
                         static_cast<uint16_t>(in_day % 60)};
    return StampOf(wall, stamp);
}

}  // namespace

int LastLoggedYear(LogMoment last_done, std::time_t now) {
    std::tm parts{};
    localtime_r(&now, &parts);
    const int this_year = parts.tm_year + 1900;
    const WallClock wall{static_cast<uint16_t>(std::clamp(this_year, 0, 65535)),
                         static_cast<uint16_t>(parts.tm_mon + 1),
                         static_cast<uint16_t>(parts.tm_mday),
                         static_cast<uint16_t>(parts.tm_hour),
                         static_cast<uint16_t>(parts.tm_min),
                         static_cast<uint16_t>(std::min(parts.tm_sec, 59))};
    uint32_t today = 0;
    if (!StampOf(wall, today)) return this_year;
    // Takes the latest year that puts the moment no more than a day past now. On 5 Jan 2024, a
    // last session of 30 Dec lies too far ahead in 2025 and 2024, so it gets 2023. Next year is
    // tried too, for a log slightly ahead of the clock at New Year. A date missing from a year,
    // such as 29 Feb, skips that year.
    for (int year = this_year + 1; year >= this_year - 1; --year) {
        uint32_t stamp = 0;
        if (StampIn(last_done, year, stamp) && int64_t{stamp} <= int64_t{today} + kLogDay) {
            return year;
        }
    }
    return this_year;
}

void CountYears(std::vector<SessionTimes>& sessions, int last_year) {
    int year = last_year;
    for (std::size_t i = sessions.size(); i-- > 0;) {
        // Sessions must be in log order. Going backwards, an end more than a day later in the
        // calendar than its successor's means a New Year lies between: 30 Dec followed by 2 Jan
        // 2024 gets 2023. Smaller steps back are taken as lines out of order, not as a new year.
        if (i + 1 < sessions.size() && sessions[i].end > sessions[i + 1].end + kLogDay) --year;
        sessions[i].year = static_cast<uint16_t>(std::clamp(year, 0, 65535));
    }
}

bool SessionStamps(const SessionTimes& times, uint32_t& start, uint32_t& end) {
    // times.year belongs to the end; a session from 31 Dec to 1 Jan therefore starts in the year
    // before.
    const int start_year = times.year - (times.start > times.end + kLogDay ? 1 : 0);
    return StampIn(times.start, start_year, start) && StampIn(times.end, times.year, end);
}
