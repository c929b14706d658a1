// The statistics and the date search over any history files. The first byte chooses the
// layout (even: 102-byte records, odd: binkd's) and where the rest splits into the inbound
// and the outbound file. The statistics hold together (the days add up to the totals, the
// busiest links are at most eight and their sessions at most all), and a search for any day
// ends at a record of the files' range whose neighbours lie on either side of it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pc/dos_file.h"
#include "viewer/binkd_record.h"
#include "viewer/history_record.h"
#include "viewer/history_search.h"
#include "viewer/traffic_statistics.h"
#include "viewer/viewer_settings.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::string& Directory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/quorbel-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return directory;
}

void WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void CheckStatistics() {
    const TrafficStatistics s = GatherTrafficStatistics();
    uint64_t received = 0, sent = 0;
    for (int d = 0; d < kStatisticsDays; ++d) {
        received += s.DayReceived[d];
        sent += s.DaySent[d];
    }
    Check(received == s.Received && sent == s.Sent);
    Check(s.BusiestCount <= kBusiestLinks);
    Check(s.Any == (s.SessionsIn + s.SessionsOut > 0));
    uint64_t sessions = 0;
    for (std::size_t i = 0; i < s.BusiestCount; ++i) {
        const LinkTraffic& link = s.Busiest[i];
        Check(link.SystemName.size() <= kSystemNameCapacity);
        Check(link.LastSession >= s.FirstSession && link.LastSession <= s.LastSession);
        sessions += link.SessionsIn + link.SessionsOut;
        if (i > 0) {
            const LinkTraffic& before = s.Busiest[i - 1];
            Check(before.Received + before.Sent >= link.Received + link.Sent);
        }
    }
    Check(sessions <= uint64_t{s.SessionsIn} + s.SessionsOut);
}

void CheckSearch(const std::string& path, bool binkd) {
    RecordFile file;
    if (!file.OpenRead(path, binkd ? kBinkdRecordSize : kHistoryRecordSize)) return;
    const uint64_t count = file.Count();
    const uint64_t first = binkd ? 0 : 1;
    if (count <= first) return;
    uint8_t record[kBinkdRecordSize];
    for (uint64_t probe = first; probe < count && probe < first + 4; ++probe) {
        Check(file.ReadAt(probe, record));
        const DayKey key = RecordDayKey(record, binkd);
        for (const DayKey wanted : {key, key + 1, DayKey{0}, ~DayKey{0}}) {
            const uint64_t found = FirstRecordOnOrAfter(file, binkd, first, count, wanted);
            Check(found >= first && found <= count);
            if (found > first) {
                Check(file.ReadAt(found - 1, record) && RecordDayKey(record, binkd) < wanted);
            }
            if (found < count) {
                Check(file.ReadAt(found, record) && RecordDayKey(record, binkd) >= wanted);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool binkd = (data[0] & 1) != 0;
    const std::size_t rest = size - 1;
    const std::size_t split = rest == 0 ? 0 : (data[0] >> 1) * rest / 127;
    const std::string in = Directory() + "/in.his", out = Directory() + "/out.his";
    WriteFile(in, data + 1, std::min(split, rest));
    WriteFile(out, data + 1 + std::min(split, rest), rest - std::min(split, rest));
    ViewerSettings = ViewerSettingsRecord{};
    ViewerSettings.InboundHistoryFile = Text(in);
    ViewerSettings.OutboundHistoryFile = Text(out);
    ViewerSettings.HistoryLayout = binkd ? "BINKD" : "";
    CheckStatistics();
    CheckSearch(in, binkd);
    CheckSearch(out, binkd);
    return 0;
}
