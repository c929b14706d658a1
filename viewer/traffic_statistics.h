// The traffic of the last 30 days, both history files together: bytes a day each way, the
// busiest links and the totals. Only the records of those days are read, from the end of
// each file back: records are appended in time order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorbel/text.h"

constexpr int kStatisticsDays = 30;
constexpr std::size_t kBusiestLinks = 8;
// Sessions read back from the end of one file at most: a month of a session every three
// seconds. A file holding more within the days stops there (Capped), so that a huge or
// hostile file cannot hold the door.
constexpr uint64_t kMostSessionsAFile = 1000000;
// Links told apart at most; sessions of further links still count in the days and totals.
constexpr std::size_t kMostLinks = 4096;

// A moment as seconds from 1970-01-01 00:00:00 of the mailer's wall clock (before 1970
// negative: the 102-byte records may hold two-digit years).
using WallSeconds = int64_t;

struct CalendarMoment {
    int32_t Year = 0;
    uint16_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
CalendarMoment MomentOf(WallSeconds seconds);

struct LinkTraffic {
    uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
    Text SystemName;  // from its newest session in the days
    uint32_t SessionsIn = 0, SessionsOut = 0;
    uint64_t Received = 0, Sent = 0;
    WallSeconds LastSession = 0;
};

struct TrafficStatistics {
    bool Any = false;          // a session in the days
    WallSeconds FirstDay = 0;  // midnight of the first of the 30 days (the newest is the last)
    uint64_t DayReceived[kStatisticsDays] = {};
    uint64_t DaySent[kStatisticsDays] = {};
    uint32_t SessionsIn = 0, SessionsOut = 0;
    uint64_t Received = 0, Sent = 0;
    WallSeconds FirstSession = 0, LastSession = 0;
    LinkTraffic Busiest[kBusiestLinks];  // by bytes both ways, then sessions
    std::size_t BusiestCount = 0;
    bool Capped = false;  // a file held more sessions in the days than are read
};

// The 30 days end with the day of the newest session at the end of either file. The
// configured files and layout; a file that cannot be opened counts as empty.
TrafficStatistics GatherTrafficStatistics();
