// binkd's text log as the history tool reads it. Any input, read whole and read again in
// pieces whose sizes the input's first byte sets: both readings find the same sessions and
// counts (a line split between two reads is still one line); every session's texts fit
// binkd's fields and hold no NUL, its moments are dates of a year, and no more sessions are
// open at once than the reader holds. The years counted for the sessions give stamps whose
// dates are the logged ones, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/history_tool_binkd_log.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr LogMoment kYearOfMoments = 12 * 31 * kLogDay;

struct Reading {
    std::vector<SessionTimes> times;
    std::string records;  // the sessions' encoded records, one after another
    BinkdLogCounts counts;
};

Reading Read(std::string_view log, std::size_t piece) {
    Reading reading;
    BinkdLogReader reader([&](const LoggedBinkdSession& session) {
        const BinkdRecord& r = session.record;
        for (const auto& [text, width] :
             {std::pair{&r.Domain, kBinkdDomainWidth}, std::pair{&r.SystemName, kBinkdNameWidth},
              std::pair{&r.Location, kBinkdLocationWidth}}) {
            Check(text->size() < width);
            Check(text->view().find('\0') == std::string_view::npos);
        }
        Check(session.start < kYearOfMoments && session.end < kYearOfMoments);
        uint8_t bytes[kBinkdRecordSize];
        EncodeBinkdRecord(r, bytes);
        reading.records.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        reading.times.push_back({session.start, session.end, 0, session.outbound});
    });
    for (std::size_t at = 0; at < log.size(); at += piece) {
        reader.Feed(log.substr(at, piece));
        Check(reader.OpenSessions() <= BinkdLogReader::kMostOpen);
    }
    reader.Finish();
    Check(reader.OpenSessions() == 0);
    reading.counts = reader.Counts();
    Check(reading.counts.sessions == reading.times.size());
    return reading;
}

bool SameCounts(const BinkdLogCounts& a, const BinkdLogCounts& b) {
    return a.sessions == b.sessions && a.no_remote == b.no_remote && a.bad_done == b.bad_done &&
           a.unfinished == b.unfinished && a.given_up == b.given_up && a.clamped == b.clamped &&
           a.long_lines == b.long_lines && a.other_lines == b.other_lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = Read(log, log.size() + 1);
    const Reading pieces = Read(log, data[0] % 64 + 1);
    Check(whole.records == pieces.records);
    Check(SameCounts(whole.counts, pieces.counts));

    std::vector<SessionTimes> times = whole.times;
    CountYears(times, 1970 + data[0] % 140);
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0) Check(times[i - 1].year <= times[i].year);
        uint32_t start = 0, end = 0;
        if (!SessionStamps(times[i], start, end)) continue;
        const WallClock wall = WallClockOf(end);
        Check(wall.Year == times[i].year);
        Check(LogMoment{((wall.Month - 1) * 31u + wall.Day - 1u) * kLogDay + wall.Hour * 3600u +
                        wall.Minute * 60u + wall.Second} == times[i].end);
    }
    return 0;
}
