#include "viewer/statistics_screen.h"

#include <map>
#include <tuple>

#include "viewer/binkd_record.h"
#include "viewer/menu_loop.h"
#include "viewer/menu_screen.h"
#include "viewer/traffic_statistics.h"
#include "viewer_fixture.h"

namespace {

constexpr uint32_t kDay = 86400;
// 2026-03-01 00:00:00, binkd's wall clock.
constexpr uint32_t kMarchFirst = 1772323200u;
const std::string kRule(76, '\xC4');

TEST(HumanBytesTest, FiveCharactersAtMost) {
    const struct {
        uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {1023, "1023"},
        {1024, "1.0K"},
        {1075, "1.0K"},
        {1076, "1.1K"},
        {12595, "12.3K"},
        {102348, "99.9K"},
        {102349, "100K"},
        {102350, "100K"},
        {1048063, "1023K"},
        {1048064, "1.0M"},
        {12897484, "12.3M"},
        {uint64_t{5} << 30, "5.0G"},
        {uint64_t{1000} << 40, "1000T"},
        {UINT64_MAX, "16.0E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HumanBytes(c.bytes), c.shown) << c.bytes;
        EXPECT_LE(HumanBytes(c.bytes).size(), 5u) << c.bytes;
    }
}

// A session of binkd's files.
struct Made {
    uint32_t start;
    uint16_t node;
    uint32_t received, sent;
    bool inbound;
};

BinkdRecord Encoded(const Made& m) {
    BinkdRecord r;
    r.Zone = 2, r.Net = 5020, r.Node = m.node, r.Point = m.node % 3;
    r.Domain = "fidonet";
    r.SessionStart = m.start;
    r.SessionEnd = m.start + 30;
    r.SystemName = Text("Link " + std::to_string(m.node) + " BBS");
    r.Location = "Somewhere";
    r.Received = m.received;
    r.Sent = m.sent;
    return r;
}

class StatisticsTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ViewerSettings.InboundHistoryFile = "in.his";
        ViewerSettings.OutboundHistoryFile = "out.his";
        ViewerSettings.DateOrder = "D";
        ViewerSettings.ConnectTimeColumn = "O";
        ViewerSettings.HistoryLayout = "BINKD";
        ViewerSettings.ListingOptions = "NEWEST STATS";
    }

    static void WriteSessions(const std::string& name, const std::vector<Made>& sessions) {
        std::string bytes;
        for (const Made& m : sessions) {
            uint8_t raw[kBinkdRecordSize];
            EncodeBinkdRecord(Encoded(m), raw);
            bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
        }
        WriteFile(name, bytes);
    }

    // Sixty days of sessions ending on 29 April: every link polled every 40 minutes out,
    // calls in at odd times, amounts from a fixed sequence.
    static std::vector<Made> SixtyDays(bool inbound) {
        std::vector<Made> sessions;
        uint32_t x = inbound ? 7 : 11;
        for (uint32_t t = kMarchFirst; t < kMarchFirst + 60 * kDay; t += inbound ? 3371 : 2400) {
            x = x * 1103515245u + 12345u;
            const auto node = static_cast<uint16_t>(1 + (x >> 16) % 11);
            sessions.push_back({t, node, (x >> 8) % 300000, (x >> 4) % 90000, inbound});
        }
        return sessions;
    }
};

// Sums computed here from the records: the days from the newest session's back 30, each
// day's bytes, each link's sessions and bytes, and the totals.
TEST_F(StatisticsTest, TheNumbersAreTheSumsOfTheLastThirtyDays) {
    const std::vector<Made> in = SixtyDays(true), out = SixtyDays(false);
    WriteSessions("in.his", in);
    WriteSessions("out.his", out);
    const uint32_t newest = std::max(in.back().start, out.back().start);
    const uint32_t first_day = (newest / kDay - 29) * kDay;
    uint64_t day_received[30] = {}, day_sent[30] = {}, received = 0, sent = 0;
    uint32_t sessions_in = 0, sessions_out = 0, first = UINT32_MAX, last = 0;
    struct Link {
        uint32_t in = 0, out = 0, last = 0;
        uint64_t received = 0, sent = 0;
    };
    std::map<uint16_t, Link> links;
    for (const auto* file : {&in, &out}) {
        for (const Made& m : *file) {
            if (m.start < first_day) continue;
            const uint32_t day = (m.start - first_day) / kDay;
            day_received[day] += m.received;
            day_sent[day] += m.sent;
            received += m.received;
            sent += m.sent;
            (m.inbound ? sessions_in : sessions_out) += 1;
            first = std::min(first, m.start);
            last = std::max(last, m.start);
            Link& link = links[m.node];
            (m.inbound ? link.in : link.out) += 1;
            link.received += m.received;
            link.sent += m.sent;
            link.last = std::max(link.last, m.start);
        }
    }
    const TrafficStatistics s = GatherTrafficStatistics();
    ASSERT_TRUE(s.Any);
    EXPECT_EQ(s.FirstDay, first_day);
    for (int d = 0; d < 30; ++d) {
        EXPECT_EQ(s.DayReceived[d], day_received[d]) << "day " << d;
        EXPECT_EQ(s.DaySent[d], day_sent[d]) << "day " << d;
    }
    EXPECT_EQ(s.SessionsIn, sessions_in);
    EXPECT_EQ(s.SessionsOut, sessions_out);
    EXPECT_EQ(s.Received, received);
    EXPECT_EQ(s.Sent, sent);
    EXPECT_EQ(s.FirstSession, first);
    EXPECT_EQ(s.LastSession, last);
    EXPECT_FALSE(s.Capped);
    // The busiest eight by bytes both ways.
    std::vector<std::pair<uint64_t, uint16_t>> ranked;
    for (const auto& [node, link] : links) ranked.push_back({link.received + link.sent, node});
    std::sort(ranked.rbegin(), ranked.rend());
    ASSERT_EQ(s.BusiestCount, 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const uint16_t node = ranked[i].second;
        const Link& link = links[node];
        const LinkTraffic& shown = s.Busiest[i];
        SCOPED_TRACE(testing::Message() << "link " << i << ": node " << node);
        EXPECT_EQ(shown.Node, node);
        EXPECT_EQ(shown.Point, node % 3);
        EXPECT_EQ(shown.SessionsIn, link.in);
        EXPECT_EQ(shown.SessionsOut, link.out);
        EXPECT_EQ(shown.Received, link.received);
        EXPECT_EQ(shown.Sent, link.sent);
        EXPECT_EQ(shown.LastSession, link.last);
        EXPECT_EQ(shown.SystemName, "Link " + std::to_string(node) + " BBS");
    }

    // The same numbers on the screen: the totals and the links' rows.
    CallerTypes("\r");
    ShowStatistics();
    EXPECT_EQ(ScreenRow(21).substr(0, 79),
              Row({{1, "Sessions " + std::to_string(sessions_in + sessions_out) + " (" +
                           std::to_string(sessions_in) + " in, " + std::to_string(sessions_out) +
                           " out)   Received " + std::to_string(received) + "   Sent " +
                           std::to_string(sent)}})
                  .substr(0, 79));
    for (std::size_t i = 0; i < 8; ++i) {
        const uint16_t node = ranked[i].second;
        const Link& link = links[node];
        const std::string address =
            "2:5020/" + std::to_string(node) + "." + std::to_string(node % 3);
        auto right = [](const std::string& text, std::size_t width) {
            return std::string(width - text.size(), ' ') + text;
        };
        const std::time_t last_time = link.last;
        std::tm parts{};
        gmtime_r(&last_time, &parts);
        EXPECT_EQ(
            ScreenRow(13 + static_cast<int>(i)),
            Row({{1, address},
                 {20, "Link " + std::to_string(node) + " BBS"},
                 {41, right(std::to_string(link.in), 5) + right(std::to_string(link.out), 6) +
                          right(HumanBytes(link.received).str(), 7) +
                          right(HumanBytes(link.sent).str(), 7) + "  " +
                          std::to_string(parts.tm_mday) + "/" + std::to_string(parts.tm_mon + 1) +
                          "/" + std::to_string(parts.tm_year + 1900)}}))
            << "row " << 13 + i;
    }
}

// The screen: title, chart with its axis, legend and days, the links' heading, the totals,
// the rule line and the end prompt; each day's bars as high as its share of the busiest day.
TEST_F(StatisticsTest, TheChartShowsEachDayAgainstTheBusiestDay) {
    // Days 1 to 30 of March: day d receives d * 1000 bytes and sends 30000 - d * 1000 (day 30:
    // nothing), at noon.
    std::vector<Made> out;
    for (uint32_t d = 1; d <= 30; ++d) {
        out.push_back({kMarchFirst + (d - 1) * kDay + 43200, 1, d * 1000, 30000 - d * 1000, false});
    }
    WriteSessions("out.his", out);
    CallerTypes("\r");
    ShowStatistics();
    EXPECT_EQ(ScreenRow(1), Row({{8,
                                  "Last 30 days: sessions from 1/3/2026 12:00:00 to "
                                  "30/3/2026 12:00:00"}}));
    EXPECT_EQ(ScreenRow(2).substr(0, 7), " 29.3K\xB4");  // the busiest day: 30000 bytes
    EXPECT_EQ(ScreenRow(6).substr(0, 7), " 14.6K\xB4");
    EXPECT_EQ(ScreenRow(3).substr(0, 7), "      \xB3");
    EXPECT_EQ(ScreenRow(2).substr(68), "\xDB Received  ");
    EXPECT_EQ(ScreenRow(3).substr(68), "\xDB Sent      ");
    EXPECT_EQ(AttrAt(69, 2), 0x0A);
    EXPECT_EQ(AttrAt(69, 3), 0x0E);
    // Day d's bars in columns 8 + 2 (d - 1) (received) and the next (sent), from row 9 up:
    // 16 half rows for 30000 bytes.
    for (uint32_t d = 1; d <= 30; ++d) {
        for (int way = 0; way < 2; ++way) {
            const uint64_t amount = way == 0 ? d * 1000 : 30000 - d * 1000;
            int half_rows = static_cast<int>((amount * 16 + 15000) / 30000);
            if (amount != 0 && half_rows == 0) half_rows = 1;
            const int column = 8 + 2 * static_cast<int>(d - 1) + way;
            std::string bar;
            for (int row = 9; row >= 2; --row) {
                const int below = (9 - row) * 2;
                bar += half_rows >= below + 2 ? '\xDB' : half_rows == below + 1 ? '\xDC' : ' ';
                if (half_rows > below) {
                    EXPECT_EQ(AttrAt(column, row), way == 0 ? 0x0A : 0x0E)
                        << "day " << d << " row " << row;
                }
            }
            std::string shown;
            for (int row = 9; row >= 2; --row) {
                shown += ScreenRow(row)[static_cast<std::size_t>(column - 1)];
            }
            EXPECT_EQ(shown, bar) << "day " << d << (way == 0 ? " received" : " sent");
        }
    }
    // The days' numbers, every other one a row; the first of the month in yellow.
    EXPECT_EQ(ScreenRow(10).substr(7, 12), " 1   3   5  ");
    EXPECT_EQ(ScreenRow(11).substr(7, 12), "   2   4   6");
    EXPECT_EQ(AttrAt(9, 10), 0x0E);
    EXPECT_EQ(AttrAt(13, 10), 0x07);
    EXPECT_EQ(ScreenRow(12),
              Row({{1, "Link"}, {20, "System"}, {41, "   In   Out   Rcvd   Sent  Last"}}));
    EXPECT_EQ(ScreenRow(13).substr(0, 40),
              Row({{1, "2:5020/1.1"}, {20, "Link 1 BBS"}}).substr(0, 40));
    EXPECT_EQ(ScreenRow(14), Row({}));
    EXPECT_EQ(ScreenRow(21).substr(0, 34), "Sessions 30 (0 in, 30 out)   Recei");
    EXPECT_EQ(ScreenRow(22), Row({{1, kRule}}));
    EXPECT_EQ(ScreenRow(23).substr(28, 25), "Press <ENTER> to continue");
}

// Without ANSI the days are a table of the same numbers, and nothing moves the cursor.
TEST_F(StatisticsTest, WithoutAnsiTheDaysAreATable) {
    DoorState.AnsiOn = 0;
    std::vector<Made> out;
    for (uint32_t d = 1; d <= 30; ++d) {
        out.push_back({kMarchFirst + (d - 1) * kDay + 60, 1, d * 100000, d * 7, false});
    }
    WriteSessions("out.his", out);
    CallerTypes("\r");
    ShowStatistics();
    EXPECT_EQ(line.sent.find('\x1B'), std::string::npos);
    const std::string header = "Day          Rcvd  Sent  ";
    EXPECT_NE(line.sent.find(header + header + "Day          Rcvd  Sent\r\n"), std::string::npos)
        << line.sent;
    EXPECT_NE(
        line.sent.find("1/3/2026    97.7K     7  11/3/2026    1.0M    77  21/3/2026    2.0M   "
                       "147\r\n"),
        std::string::npos)
        << line.sent;
    EXPECT_NE(
        line.sent.find("10/3/2026    977K    70  20/3/2026    1.9M   140  30/3/2026    2.9M   "
                       "210\r\n"),
        std::string::npos);
    EXPECT_NE(
        line.sent.find(
            "2:5020/1.1         Link 1 BBS               0    30  44.3M   3.2K  30/3/2026\r\n"),
        std::string::npos);
    EXPECT_NE(line.sent.find("Sessions 30 (0 in, 30 out)   Received 46500000   Sent 3255\r\n"),
              std::string::npos);
    EXPECT_NE(line.sent.find("Press <ENTER> to continue"), std::string::npos);
}

// The sessions are read back from the end of each file and the first one outside the days
// ends the reading: sessions before it are not counted even where their stamps fall in the
// days (a clock set back), and sessions after the newest day are not either.
TEST_F(StatisticsTest, OnlyTheNewestRunOfTheDaysIsRead) {
    const uint32_t april = kMarchFirst + 31 * kDay;
    WriteSessions("out.his", {{april + 1 * kDay, 1, 111, 0, false},   // in the days, but
                              {april - 90 * kDay, 2, 222, 0, false},  // behind this one
                              {april + 2 * kDay, 3, 333, 0, false},
                              {april + 3 * kDay, 4, 444, 0, false}});
    WriteSessions("in.his", {{april + 1 * kDay, 5, 555, 0, true},    // behind the next one
                             {april + 40 * kDay, 6, 666, 0, true},   // after the newest day
                             {april + 4 * kDay, 7, 777, 0, true}});  // the newest at an end
    const TrafficStatistics s = GatherTrafficStatistics();
    EXPECT_EQ(s.Received, 333u + 444u + 777u);
    EXPECT_EQ(s.SessionsOut, 2u);
    EXPECT_EQ(s.SessionsIn, 1u);
    EXPECT_EQ(s.LastSession, april + 4 * kDay);
    EXPECT_EQ(s.FirstSession, april + 2 * kDay);
    EXPECT_EQ(s.BusiestCount, 3u);
}

TEST_F(StatisticsTest, MissingOrEmptyFilesHaveNoSessions) {
    const struct {
        const char* what;
        bool binkd;
        std::string in, out;
    } cases[] = {
        {"missing", true, "", ""},
        {"102 bytes, record 0 only", false, std::string(102, '\0'), std::string(150, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (!c.binkd) ViewerSettings.HistoryLayout = "";
        if (!c.in.empty()) WriteFile("in.his", c.in);
        if (!c.out.empty()) WriteFile("out.his", c.out);
        EXPECT_FALSE(GatherTrafficStatistics().Any);
        CallerTypes("x");
        ShowStatistics();
        EXPECT_EQ(ScreenRow(1), Row({{29, "Last 30 days: no sessions"}}));
        EXPECT_EQ(ScreenRow(13), Row({}));
        EXPECT_EQ(ScreenRow(21).substr(0, 47), "Sessions 0 (0 in, 0 out)   Received 0   Sent 0 ");
        EXPECT_EQ(ScreenRow(23).substr(28, 25), "Press <ENTER> to continue");
    }
}

// The 102-byte records: record 0 is a header; dates as the mailer wrote them (a two-digit
// year is a year like any other), signed amounts of which a negative one adds nothing.
TEST_F(StatisticsTest, TheFixedLayoutCountsFromRecordOne) {
    ViewerSettings.HistoryLayout = "";
    std::vector<HistoryRecord> records = HeaderAnd(3);  // 1997-09-1 to 3
    records[0].Year = 1997, records[0].Month = 9, records[0].Day = 3;
    records[0].Received = 1000000;  // the header: never counted
    records[2].Received = -5;
    records[3].Year = 97;  // 97-09-03: the newest day is that of the last record
    WriteHistory("out.his", records);
    TrafficStatistics s = GatherTrafficStatistics();
    EXPECT_EQ(s.SessionsOut, 1u);  // 1997-09-02 lies 1900 years before the days
    EXPECT_EQ(s.Received, 3000u);
    records[3].Year = 1997;
    WriteHistory("out.his", records);
    s = GatherTrafficStatistics();
    EXPECT_EQ(s.SessionsOut, 3u);
    EXPECT_EQ(s.Received, 1000u + 0u + 3000u);
    EXPECT_EQ(MomentOf(s.FirstSession).Day, 1);
    EXPECT_EQ(MomentOf(s.LastSession).Hour, 9);
}

// A system name from a remote mailer is text: its control bytes are blanks, "|CR" in it is
// shown as it stands (no line end on the sysop's screen), its colour codes colour it, it is
// cut to its column, and the numbers after it keep their column, with ANSI or without.
TEST_F(StatisticsTest, ANameIsTextInItsColumn) {
    const struct {
        const char* name;
        std::string shown;     // columns 20 to 40
        std::size_t red_from;  // the column light red starts at (0: none)
    } cases[] = {
        {"Evil\x1B[2J\x1B[1;1HName That Is Very Long", "Evil [2J [1;1HName T ", 0},
        {"Two|CRLines|12Red", "Two|CRLinesRed       ", 31},
    };
    for (const auto& c : cases) {
        for (const uint8_t ansi : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", AnsiOn " << int{ansi});
            Restart();
            DoorState.AnsiOn = ansi;
            BinkdRecord r = Encoded({kMarchFirst, 9, 10, 20, false});
            r.SystemName = Text(c.name);
            uint8_t raw[kBinkdRecordSize];
            EncodeBinkdRecord(r, raw);
            WriteFile("out.his", std::string(reinterpret_cast<const char*>(raw), sizeof raw));
            CallerTypes("\r");
            ShowStatistics();
            EXPECT_EQ(Count(line.sent, "\x1B[2J"), ansi);  // the screen's own clearing only
            EXPECT_EQ(line.sent.find("Evil\x1B"), std::string::npos);
            const std::string numbers = "    0     1     10     20  1/3/2026";
            if (ansi == 0) {
                EXPECT_NE(line.sent.find("2:5020/9.0         " + c.shown + numbers + "\r\n"),
                          std::string::npos)
                    << line.sent;
                continue;
            }
            EXPECT_EQ(ScreenRow(13), Row({{1, "2:5020/9.0"}, {20, c.shown}, {41, numbers}}));
            EXPECT_EQ(ScreenRow(14), Row({}));
            EXPECT_EQ(AttrAt(20, 13), 0x0D);
            if (c.red_from != 0) {
                EXPECT_EQ(AttrAt(static_cast<int>(c.red_from), 13), 0x0C);
            }
        }
    }
}

// With STATS on line 11 the menu offers the screen (S before Q); without, S is any other key.
TEST_F(StatisticsTest, TheMenuOffersItWithStatsOnly) {
    WriteSessions("out.his", {{kMarchFirst, 1, 10, 20, false}});
    const struct {
        const char* options;
        bool offered;
    } cases[] = {{"NEWEST STATS", true}, {"stats", true}, {"NEWEST", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ViewerSettings.ListingOptions = c.options;
        line.sent.clear();
        ShowMenu();
        EXPECT_EQ(ScreenRow(13).substr(28, 14), c.offered ? "<S>tatistics  " : "<Q>uit to BBS ");
        EXPECT_EQ(ScreenRow(14).substr(28, 14),
                  c.offered ? "<Q>uit to BBS " : std::string(14, ' '));
        EXPECT_EQ(AttrAt(30, 13), 0x0C);
        CallerTypes("s\rQ");
        MenuLoop();
        EXPECT_EQ(Count(line.sent, "Last 30 days"), c.offered ? 1u : 0u);
    }
}

}  // namespace
