/*
 * Builds the traffic totals from the two binary history files in two passes. The first looks only
 * at the last record of a file, and the later of the two starts fixes the window of days. The
 * second walks back in batches, turns raw bytes of either layout into a common Counted, and adds
 * that to the day arrays, the totals and a table of links keyed by address. The window must be set
 * before anything is counted, because day indexes are relative to its first day. At the end the
 * table is ranked for the busiest links.
 */
#include "viewer/traffic_statistics.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "quorbel/dos_file.h"
#include "viewer/binkd_record.h"
#include "viewer/history_record.h"
#include "viewer/viewer_settings.h"

namespace {

constexpr WallSeconds kSecondsPerDay = 86400;
// Records read back in one go.
constexpr std::size_t kRunRecords = 256;

// Low byte first, whatever the byte order of the machine: EA 07 gives 0x07EA, 2026.
uint16_t Word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
uint32_t Long(const uint8_t* bytes) {
    // The bytes are widened to unsigned before shifting, since a plain uint8_t becomes a signed
    // int and a top byte of 0x80 or more would run into its sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One record's part in the statistics, from its bytes without decoding the rest.
struct Counted {
    WallSeconds start = 0;
    bool dated = false;  // a date of the calendar
    uint16_t zone = 0, net = 0, node = 0, point = 0;
    uint64_t received = 0, sent = 0;
    // Points into the caller's record buffer and is not terminated, so it is good only until that
    // buffer is read into again.
    const uint8_t* name = nullptr;
    std::size_t name_length = 0;
};

// Offsets in binkd's 116-byte records and in the 102-byte ones.
constexpr std::size_t kBinkdStart = 24, kBinkdName = 32, kBinkdReceived = 104, kBinkdSent = 108;
constexpr std::size_t kFixedZone = 12, kFixedName = 20, kFixedReceived = 92, kFixedSent = 96;

Counted CountedBinkd(const uint8_t* r) {
    Counted c;
    c.start = Long(r + kBinkdStart);
    // The start is already a count of seconds, so there is no calendar date that could be invalid.
    c.dated = true;
    c.zone = Word(r), c.net = Word(r + 2), c.node = Word(r + 4), c.point = Word(r + 6);
    c.received = Long(r + kBinkdReceived);
    c.sent = Long(r + kBinkdSent);
    c.name = r + kBinkdName;
    // A name that fills the whole field has no zero byte; the search then stops at the field's
    // width.
    const uint8_t* end = std::find(c.name, c.name + kBinkdNameWidth, uint8_t{0});
    c.name_length =
        std::min<std::size_t>(static_cast<std::size_t>(end - c.name), kSystemNameCapacity);
    return c;
}

// The 102-byte amounts are signed: a negative one (which no mailer counts) adds nothing.
uint64_t FixedAmount(const uint8_t* bytes) {
    const auto value = static_cast<int32_t>(Long(bytes));
    return value < 0 ? 0 : static_cast<uint64_t>(value);
}

Counted CountedFixed(const uint8_t* r) {
    Counted c;
    using namespace std::chrono;
    const year_month_day date{year{Word(r)}, month{Word(r + 2)}, day{Word(r + 4)}};
    const uint16_t hour = Word(r + 6), minute = Word(r + 8), second = Word(r + 10);
    // Rejects dates such as 31 February or an hour of 24. The start then stays 0, so callers must
    // look at dated before they use it.
    c.dated = date.ok() && hour < 24 && minute < 60 && second < 60;
    if (c.dated) {
        c.start = sys_days{date}.time_since_epoch().count() * kSecondsPerDay + hour * 3600 +
                  minute * 60 + second;
    }
    const uint8_t* address = r + kFixedZone;
    c.zone = Word(address), c.net = Word(address + 2);
    c.node = Word(address + 4), c.point = Word(address + 6);
    c.received = FixedAmount(r + kFixedReceived);
    c.sent = FixedAmount(r + kFixedSent);
    // The name is stored as a length byte followed by its characters; the length is capped below
    // at what a system name may hold.
    c.name = r + kFixedName + 1;
    c.name_length = std::min<std::size_t>(r[kFixedName], kSystemNameCapacity);
    return c;
}

WallSeconds DayOf(WallSeconds moment) {
    WallSeconds day = moment / kSecondsPerDay;
    // Division rounds toward zero, so moments before 1970 need a step down: -1 / 86400 is 0 with
    // remainder -1, and the day becomes -1. Exactly -86400 has no remainder and stays day -1.
    if (moment % kSecondsPerDay < 0) --day;
    return day;
}

uint64_t LinkKey(const Counted& c) {
    // Four 16-bit fields side by side fill the 64 bits, so two different addresses cannot share a
    // key.
    return uint64_t{c.zone} << 48 | uint64_t{c.net} << 32 | uint64_t{c.node} << 16 | c.point;
}

struct Gathering {
    TrafficStatistics& stats;
    WallSeconds first_day = 0, last_day = 0;  // day numbers
    std::unordered_map<uint64_t, LinkTraffic> links;
};

// The session's day must lie within first_day to last_day: the index into the day arrays is not
// checked here, and CountBackwards makes sure of it beforehand.
void Count(Gathering& g, const Counted& c, bool inbound) {
    TrafficStatistics& s = g.stats;
    const auto index = static_cast<std::size_t>(DayOf(c.start) - g.first_day);
    s.DayReceived[index] += c.received;
    s.DaySent[index] += c.sent;
    (inbound ? s.SessionsIn : s.SessionsOut) += 1;
    s.Received += c.received;
    s.Sent += c.sent;
    if (!s.Any || c.start < s.FirstSession) s.FirstSession = c.start;
    if (!s.Any || c.start > s.LastSession) s.LastSession = c.start;
    s.Any = true;
    auto found = g.links.find(LinkKey(c));
    if (found == g.links.end()) {
        // With the table full a new link is dropped here, after the days and totals have been
        // added; links already in the table go on counting.
        if (g.links.size() >= kMostLinks) return;
        LinkTraffic link;
        link.Zone = c.zone, link.Net = c.net, link.Node = c.node, link.Point = c.point;
        // One second before this session, so that the comparison below succeeds for a link's first
        // session and stores its name.
        link.LastSession = c.start - 1;
        found = g.links.emplace(LinkKey(c), link).first;
    }
    LinkTraffic& link = found->second;
    (inbound ? link.SessionsIn : link.SessionsOut) += 1;
    link.Received += c.received;
    link.Sent += c.sent;
    if (c.start > link.LastSession) {
        link.LastSession = c.start;
        link.SystemName =
            Text(std::string_view(reinterpret_cast<const char*>(c.name), c.name_length));
    }
}

// The first record of a file that is a session: record 0 of the 102-byte layout is not.
uint64_t FirstSessionRecord(bool binkd) {
    return binkd ? 0 : 1;
}

Counted CountedOf(const uint8_t* record, bool binkd) {
    return binkd ? CountedBinkd(record) : CountedFixed(record);
}

// The newest session at the end of a file: its start; false when there is none.
bool NewestStart(RecordFile& file, bool binkd, WallSeconds& start) {
    const uint64_t count = file.Count();
    // Covers an empty file and a 102-byte file that holds nothing but record 0.
    if (count <= FirstSessionRecord(binkd)) return false;
    // Sized for the larger layout, so it holds a record of either.
    uint8_t record[kBinkdRecordSize];
    if (!file.ReadAt(count - 1, record)) return false;
    const Counted c = CountedOf(record, binkd);
    start = c.start;
    // An undated last record keeps the file from setting the window, and CountBackwards will stop
    // at that same record.
    return c.dated;
}

// Back from the end of a file while the sessions fall in the days: the first one outside
// them ends the reading, so stamps out of order cost no more than the days' own records.
void CountBackwards(Gathering& g, RecordFile& file, bool binkd, bool inbound) {
    const std::size_t size = binkd ? kBinkdRecordSize : kHistoryRecordSize;
    static uint8_t run[kRunRecords * kBinkdRecordSize];
    uint64_t next = file.Count();  // one after the next record to read
    const uint64_t first = FirstSessionRecord(binkd);
    uint64_t counted = 0;
    while (next > first) {
        // The last batch is shorter. With 300 records of 102 bytes, the first batch is records 44
        // to 299 and the second is 43 records, 1 to 43.
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<uint64_t>(kRunRecords, next - first));
        const uint64_t from = next - wanted;
        const std::size_t got = file.ReadRunAt(from, wanted, run);
        if (got < wanted) return;  // cut short meanwhile
        for (std::size_t i = wanted; i-- > 0;) {
            const Counted c = CountedOf(run + i * size, binkd);
            const WallSeconds day = DayOf(c.start);
            // Also ends at an undated record or at one later than last_day, which can occur when
            // stamps are out of order.
            if (!c.dated || day < g.first_day || day > g.last_day) return;
            // Tested only once a further session within the days has turned up, so a file with
            // exactly the limit is not marked as capped.
            if (counted == kMostSessionsAFile) {
                g.stats.Capped = true;
                return;
            }
            ++counted;
            Count(g, c, inbound);
        }
        next = from;
    }
}

bool Busier(const LinkTraffic& a, const LinkTraffic& b) {
    const uint64_t bytes_a = a.Received + a.Sent, bytes_b = b.Received + b.Sent;
    if (bytes_a != bytes_b) return bytes_a > bytes_b;
    const uint32_t sessions_a = a.SessionsIn + a.SessionsOut;
    const uint32_t sessions_b = b.SessionsIn + b.SessionsOut;
    if (sessions_a != sessions_b) return sessions_a > sessions_b;
    // The address settles remaining ties, so the ranking does not depend on the unordered table's
    // iteration order.
    return std::tie(a.Zone, a.Net, a.Node, a.Point) < std::tie(b.Zone, b.Net, b.Node, b.Point);
}

}  // namespace

CalendarMoment MomentOf(WallSeconds seconds) {
    using namespace std::chrono;
    const WallSeconds day = DayOf(seconds);
    const year_month_day date{sys_days{days{day}}};
    // Between 0 and 86399 even before 1970, because DayOf rounds down: second -1 is day -1 plus
    // 86399, 23:59:59 on 31 December 1969.
    const WallSeconds in_day = seconds - day * kSecondsPerDay;
    CalendarMoment moment;
    moment.Year = static_cast<int>(date.year());
    moment.Month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    moment.Day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    moment.Hour = static_cast<uint16_t>(in_day / 3600);
    moment.Minute = static_cast<uint16_t>(in_day / 60 % 60);
    moment.Second = static_cast<uint16_t>(in_day % 60);
    return moment;
}

TrafficStatistics GatherTrafficStatistics() {
    TrafficStatistics stats;
    const bool binkd = BinkdHistoryLayout();
    const std::size_t size = binkd ? kBinkdRecordSize : kHistoryRecordSize;
    RecordFile files[2];
    const Text* paths[2] = {&ViewerSettings.InboundHistoryFile,
                            &ViewerSettings.OutboundHistoryFile};
    bool newest_known = false;
    WallSeconds newest = 0;
    for (int f = 0; f < 2; ++f) {
        if (paths[f]->empty() || !files[f].OpenRead(*paths[f], size)) continue;
        WallSeconds start = 0;
        // The file stays open either way; only its say in the window is lost.
        if (!NewestStart(files[f], binkd, start)) continue;
        if (!newest_known || start > newest) newest = start;
        newest_known = true;
    }
    if (!newest_known) return stats;
    Gathering g{stats, 0, 0, {}};
    g.last_day = DayOf(newest);
    // Both ends are included: a last day of 20000 gives a first day of 19971. A file whose
    // sessions all ended before that adds nothing.
    g.first_day = g.last_day - (kStatisticsDays - 1);
    stats.FirstDay = g.first_day * kSecondsPerDay;
    g.links.reserve(64);
    for (int f = 0; f < 2; ++f) {
        if (files[f].IsOpen()) CountBackwards(g, files[f], binkd, f == 0);
        files[f].Close();
    }
    // Sorting needs random access, which the hash table does not offer, so the links go into a
    // vector first.
    std::vector<LinkTraffic> all;
    all.reserve(g.links.size());
    for (auto& entry : g.links) all.push_back(entry.second);
    const std::size_t shown = std::min(all.size(), kBusiestLinks);
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), all.end(),
                      Busier);
    for (std::size_t i = 0; i < shown; ++i) stats.Busiest[i] = all[i];
    stats.BusiestCount = shown;
    return stats;
}
