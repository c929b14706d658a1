#include "tools/history_tool_binkd_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

// A log line longer than this is no line binkd wrote; it is passed over.
constexpr std::size_t kLongestLogLine = 4096;
// Processes whose session has not ended yet; a log with more is not binkd's.
constexpr std::size_t kMostOpenSessions = 4096;

struct Stamp {
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct OpenSession {
    Stamp start;
    bool started = false;  // start taken from the session's own start line
    std::string name, location;
};

struct ParsedLine {
    Stamp stamp;
    std::string_view process, text;
};

bool Number(std::string_view text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

// "C DD Mon HH:MM:SS [PID] TEXT", C a blank, + or -.
bool ParseLine(std::string_view line, ParsedLine& parsed) {
    if (line.size() < 27 || line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[11] != ':' ||
        line[14] != ':' || line[17] != ' ' || line[18] != '[') {
        return false;
    }
    Stamp& s = parsed.stamp;
    s.month = MonthOf(line.substr(5, 3));
    if (s.month == 0 || !Number(line.substr(2, 2), s.day) || !Number(line.substr(9, 2), s.hour) ||
        !Number(line.substr(12, 2), s.minute) || !Number(line.substr(15, 2), s.second)) {
        return false;
    }
    const std::size_t close = line.find("] ", 19);
    if (close == std::string_view::npos) return false;
    parsed.process = line.substr(19, close - 19);
    parsed.text = line.substr(close + 2);
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "Z:N/F" or "Z:N/F.P", every number 0 to 65535.
bool ParseAddress(std::string_view a, BinkdRecord& r) {
    const std::size_t colon = a.find(':'), slash = a.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
        return false;
    }
    const std::size_t dot = a.find('.', slash);
    int zone = 0, net = 0, node = 0, point = 0;
    const std::size_t node_end = dot == std::string_view::npos ? a.size() : dot;
    if (!Number(a.substr(0, colon), zone) || !Number(a.substr(colon + 1, slash - colon - 1), net) ||
        !Number(a.substr(slash + 1, node_end - slash - 1), node) ||
        (dot != std::string_view::npos && !Number(a.substr(dot + 1), point))) {
        return false;
    }
    for (const int part : {zone, net, node, point}) {
        if (part < 0 || part > 65535) return false;
    }
    r.Zone = static_cast<uint16_t>(zone), r.Net = static_cast<uint16_t>(net);
    r.Node = static_cast<uint16_t>(node), r.Point = static_cast<uint16_t>(point);
    return true;
}

// "done (to|from Z:N/F[.P][@domain], OK|failed, S/R: a/b (SENT/RECEIVED bytes))".
bool ParseDone(std::string_view text, LoggedBinkdSession& session) {
    std::string_view rest;
    if (StartsWith(text, "done (to ")) {
        session.outbound = true;
        rest = text.substr(9);
    } else if (StartsWith(text, "done (from ")) {
        rest = text.substr(11);
    } else {
        return false;
    }
    const std::size_t comma = rest.find(", ");
    if (comma == std::string_view::npos) return false;
    std::string_view address = rest.substr(0, comma);
    BinkdRecord& r = session.record;
    if (const std::size_t at = address.find('@'); at != std::string_view::npos) {
        r.Domain = Text(address.substr(at + 1).substr(0, kBinkdDomainWidth - 1));
        address = address.substr(0, at);
    }
    if (!ParseAddress(address, r)) return false;
    const std::size_t open = rest.rfind(" (");
    const std::size_t slash = rest.find('/', open == std::string_view::npos ? 0 : open);
    const std::size_t bytes = rest.find(" bytes))", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || slash == std::string_view::npos ||
        bytes == std::string_view::npos || !(open < slash && slash < bytes)) {
        return false;
    }
    const std::string_view sent = rest.substr(open + 2, slash - open - 2);
    const std::string_view received = rest.substr(slash + 1, bytes - slash - 1);
    auto amount = [](std::string_view digits, uint32_t& value) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return ec == std::errc() && end == digits.data() + digits.size();
    };
    return amount(sent, r.Sent) && amount(received, r.Received);
}

Text Cut(std::string_view text, std::size_t width) {
    const std::size_t nul = text.find('\0');
    return Text(text.substr(0, std::min({nul, width - 1, text.size()})));
}

}  // namespace

std::vector<LoggedBinkdSession> ReadBinkdLog(std::FILE* log, int last_year) {
    struct Found {
        LoggedBinkdSession session;
        Stamp start, end;
    };
    std::vector<Found> found;
    std::map<std::string, OpenSession, std::less<>> open;
    char buffer[kLongestLogLine];
    bool too_long = false;
    while (std::fgets(buffer, sizeof buffer, log) != nullptr) {
        std::string_view line(buffer, std::strlen(buffer));
        const bool ended = !line.empty() && line.back() == '\n';
        if (!ended || too_long) {
            too_long = !ended;
            continue;
        }
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ParsedLine parsed;
        if (!ParseLine(line, parsed)) continue;
        if (open.size() >= kMostOpenSessions && open.find(parsed.process) == open.end()) continue;
        OpenSession& session = open[std::string(parsed.process)];
        const std::string_view text = parsed.text;
        if (StartsWith(text, "call to ") || StartsWith(text, "incoming session")) {
            session.start = parsed.stamp;
            session.started = true;
        } else if (!session.started && session.start.month == 0) {
            session.start = parsed.stamp;
        }
        if (StartsWith(text, "SYS ")) session.name = text.substr(4);
        if (StartsWith(text, "LOC ")) session.location = text.substr(4);
        Found done;
        if (!ParseDone(text, done.session)) continue;
        done.session.record.SystemName = Cut(session.name, kBinkdNameWidth);
        done.session.record.Location = Cut(session.location, kBinkdLocationWidth);
        done.start = session.start;
        done.end = parsed.stamp;
        found.push_back(done);
        open.erase(open.find(parsed.process));
    }
    // Years: counted back from the last session, one for every month that goes back.
    std::vector<int> years(found.size(), last_year);
    for (std::size_t i = found.size(); i-- > 1;) {
        years[i - 1] = years[i] - (found[i].start.month < found[i - 1].start.month ? 1 : 0);
    }
    std::vector<LoggedBinkdSession> sessions;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Found& f = found[i];
        auto stamp = [&](const Stamp& s, int year) {
            uint32_t value = 0;
            const WallClock wall{static_cast<uint16_t>(year),     static_cast<uint16_t>(s.month),
                                 static_cast<uint16_t>(s.day),    static_cast<uint16_t>(s.hour),
                                 static_cast<uint16_t>(s.minute), static_cast<uint16_t>(s.second)};
            return StampOf(wall, value) ? value : 0u;
        };
        // A session that runs over new year's eve ends in the next year.
        const int end_year = years[i] + (f.end.month < f.start.month ? 1 : 0);
        f.session.record.SessionStart = stamp(f.start, years[i]);
        f.session.record.SessionEnd = stamp(f.end, end_year);
        sessions.push_back(f.session);
    }
    return sessions;
}
