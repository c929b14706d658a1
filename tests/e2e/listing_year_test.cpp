// A year of traffic through the real door: configuration line 11 (the listing's order, the
// page prompt's keys to page back and to jump to a date, the statistics screen), and that
// without line 11 a call's bytes to the caller are what they always were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;

constexpr int kTimeoutMs = 20000;

// Little-endian numbers into a record.
void Put(std::string& bytes, std::size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A 102-byte record: connection n of a fixture, "Node n BBS" at 2:2452/n.0 on 1997-09-(n%28+1).
std::string FixedRecord(int n) {
    std::string bytes(102, '\0');
    const uint32_t words[] = {
        1997, 9,    static_cast<uint32_t>(n % 28 + 1), 14, 30, static_cast<uint32_t>(n % 60),
        2,    2452, static_cast<uint32_t>(n),          0};
    for (std::size_t i = 0; i < 10; ++i) Put(bytes, 2 * i, words[i], 2);
    const std::string name = "Node " + std::to_string(n) + " BBS";
    const std::string place = "Town " + std::to_string(n);
    bytes[20] = static_cast<char>(name.size());
    bytes.replace(21, name.size(), name);
    bytes[51] = static_cast<char>(place.size());
    bytes.replace(52, place.size(), place);
    Put(bytes, 90, 60 + static_cast<uint32_t>(n), 2);
    Put(bytes, 92, 1000u * static_cast<uint32_t>(n), 4);
    Put(bytes, 96, static_cast<uint32_t>(-n), 4);
    return bytes;
}

// binkd's 116-byte record of a session.
struct Session {
    uint16_t zone, net, node, point;
    uint32_t start, end;
    std::string name, location;
    uint32_t received, sent;
};

std::string BinkdRecord(const Session& s) {
    std::string bytes(116, '\0');
    Put(bytes, 0, s.zone, 2);
    Put(bytes, 2, s.net, 2);
    Put(bytes, 4, s.node, 2);
    Put(bytes, 6, s.point, 2);
    bytes.replace(8, 7, "fidonet");
    Put(bytes, 24, s.start, 4);
    Put(bytes, 28, s.end, 4);
    bytes.replace(32, std::min<std::size_t>(s.name.size(), 31), s.name.substr(0, 31));
    bytes.replace(64, std::min<std::size_t>(s.location.size(), 39), s.location.substr(0, 39));
    Put(bytes, 104, s.received, 4);
    Put(bytes, 108, s.sent, 4);
    return bytes;
}

// The SHA-256 of some bytes, as sha256sum prints it.
std::string Sha256(const e2e::TempDir& dir, const std::string& bytes) {
    dir.Write("bytes.bin", bytes);
    const std::string command = "sha256sum '" + dir.Path() + "/bytes.bin'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char digest[65] = {};
    const std::size_t got = std::fread(digest, 1, 64, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

// A remote call on a socket pair with every key typed ahead (so each prompt takes one turn
// of the spinner): everything the caller received up to the door's end.
std::string ScriptedCall(const e2e::TempDir& dir, const std::string& keys) {
    e2e::LineCaller caller;
    LaunchOptions options;
    options.working_dir = dir.Path();
    caller.HandTo(options);
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    DoorProcess door(options);
    caller.CloseDoorEnd();
    caller.SetDoor(&door);
    caller.Type(keys);
    caller.ReadToEnd(kTimeoutMs);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
    return caller.Received();
}

// Without line 11, or with a line 11 of no known word, the caller gets byte for byte what
// the door sent before line 11 existed: the digests were taken from the build before it
// (commit e476312) with these same calls. The call opens the outbound listing, pages to its
// end prompt, opens the inbound listing, quits it at its first page prompt, draws the menu
// again with a key it does not know, and quits.
TEST(ListingWithoutLineEleven, TheCallersBytesAreThoseOfOld) {
    const struct {
        const char* what;
        std::vector<std::string> extra_lines;  // lines 10 and on
        bool binkd;
        const char* digest;
    } cases[] = {
        {"102-byte records, nine lines",
         {},
         false,
         "c0415d2ef32553c8f9cd767f7939636e1cdd3d4707b3320fe6b64e7749b280a7"},
        {"102-byte records, an empty line 11",
         {"", ""},
         false,
         "c0415d2ef32553c8f9cd767f7939636e1cdd3d4707b3320fe6b64e7749b280a7"},
        {"102-byte records, unknown words on line 11",
         {"FD", "newer  Stat oldest1"},
         false,
         "c0415d2ef32553c8f9cd767f7939636e1cdd3d4707b3320fe6b64e7749b280a7"},
        {"binkd's records",
         {"BINKD"},
         true,
         "1e309e886576069171d12fc0b0e733319f2c5d1a94ece72364e443db99925cc9"},
        {"binkd's records, blanks on line 11",
         {"BINKD", " \t "},
         true,
         "1e309e886576069171d12fc0b0e733319f2c5d1a94ece72364e443db99925cc9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::TempDir dir;
        std::vector<std::string> config = {
            "Harbour Lights BBS", "Mara Lindqvist", "DORINFO.DEF", "0", "",
            "inbound.his",        "outbound.his",   "D",           "O"};
        config.insert(config.end(), c.extra_lines.begin(), c.extra_lines.end());
        dir.Write("quorbel.cfg", DosLines(config));
        dir.Write("DORINFO1.DEF",
                  DosLines({"HARBOUR LIGHTS BBS", "MARA", "LINDQVIST", "COM1", "19200 BAUD,N,8,1",
                            "0", "John", "Public", "SPRINGFIELD", "1", "110", "45", "-1"}));
        std::string outbound, inbound;
        if (c.binkd) {
            for (uint32_t n = 1; n <= 27; ++n) {
                const uint32_t start = 1765000000u + n * 300u;
                outbound += BinkdRecord({2, 5020, static_cast<uint16_t>(n), 0, start,
                                         start + 20 + n, "Hub " + std::to_string(n),
                                         "Town " + std::to_string(n), n * 4000u, n * 7u});
                inbound += BinkdRecord({1, 123, static_cast<uint16_t>(n), 1, start + 60, start + 61,
                                        "Point " + std::to_string(n), "", 5u, 0u});
            }
        } else {
            outbound.assign(102, '\0');  // record 0
            inbound.assign(102, '\0');
            for (int n = 1; n <= 27; ++n) outbound += FixedRecord(n);
            for (int n = 1; n <= 12; ++n) inbound += FixedRecord(100 + n);
        }
        dir.Write("outbound.his", outbound);
        dir.Write("inbound.his", inbound);
        const std::string received = ScriptedCall(dir, "onnn\riqxq");
        EXPECT_GT(received.size(), 10000u);
        EXPECT_EQ(Sha256(dir, received), c.digest);
    }
}

// A year of a node that polls its hub every five minutes: 2026-01-01 00:00:00 to
// 2026-12-31 23:55:00, 288 sessions a day in binkd's outbound file, session i named
// "Session i" (so that a row tells which record it is).
constexpr uint32_t kYearStart = 1767225600u;  // 2026-01-01 00:00:00
constexpr uint32_t kPollSeconds = 300;
constexpr int kYearSessions = 365 * 288;

Session Poll(int i) {
    const uint32_t start = kYearStart + static_cast<uint32_t>(i) * kPollSeconds;
    return {2,
            5020,
            static_cast<uint16_t>(1 + i % 3),
            0,
            start,
            start + 9,
            "Session " + std::to_string(i),
            "Hub " + std::to_string(1 + i % 3),
            static_cast<uint32_t>(i % 5000),
            static_cast<uint32_t>(i % 777)};
}

std::string YearOfPolls() {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kYearSessions) * 116);
    for (int i = 0; i < kYearSessions; ++i) bytes += BinkdRecord(Poll(i));
    return bytes;
}

// The door, locally on the sysop's terminal, with a year of polls as binkd's outbound file
// and line 11 as given.
class YearOfTraffic : public ::testing::Test {
  protected:
    std::unique_ptr<DoorProcess> StartDoor(const std::string& line11, bool binkd = true) {
        dir_.Write("quorbel.cfg",
                   DosLines({"Harbour Lights BBS", "Mara Lindqvist", "LOCAL", "0", "", "in.his",
                             "out.his", "D", "O", binkd ? "BINKD" : "", line11}));
        LaunchOptions options;
        options.working_dir = dir_.Path();
        options.args = {"/L"};
        auto door = std::make_unique<DoorProcess>(options);
        EXPECT_TRUE(door->WaitForText(DoorProcess::kAnyRow, "Enter your name", kTimeoutMs))
            << door->ScreenText();
        door->SendKeys("\r");
        EXPECT_TRUE(door->WaitForText(20, "Make your selection please:", kTimeoutMs))
            << door->ScreenText();
        return door;
    }

    // Waits until the page shows session i at rows 5 and 6: its name, date, location and
    // start time, each at its column (the sysop's terminal may get a page in pieces).
    static void ExpectHead(DoorProcess& door, int i) {
        const uint32_t start = kYearStart + static_cast<uint32_t>(i) * kPollSeconds;
        const std::time_t t = start;
        std::tm parts{};
        gmtime_r(&t, &parts);
        const std::string name = "Session " + std::to_string(i) + " ";
        const std::string date = std::to_string(parts.tm_mday) + "/" +
                                 std::to_string(parts.tm_mon + 1) + "/" +
                                 std::to_string(parts.tm_year + 1900) + " ";
        const std::string hub = "Hub " + std::to_string(1 + i % 3) + " ";
        const std::string time = std::to_string(parts.tm_hour) + ":" +
                                 std::to_string(parts.tm_min) + ":" + std::to_string(parts.tm_sec) +
                                 " ";
        for (const auto& [row, text] :
             {std::pair{5, name}, std::pair{5, date}, std::pair{6, hub}, std::pair{6, time}}) {
            ASSERT_TRUE(door.WaitForText(row, text, kTimeoutMs))
                << "session " << i << ": " << text << "\n"
                << door.ScreenText();
        }
        EXPECT_EQ(door.RowCp437(5).substr(0, name.size()), name);
        EXPECT_EQ(door.RowCp437(5).substr(28, date.size()), date);
        EXPECT_EQ(door.RowCp437(6).substr(0, hub.size()), hub);
        EXPECT_EQ(door.RowCp437(6).substr(28, time.size()), time);
    }

    e2e::TempDir dir_;
};

// Each key from the first page, newest or oldest first: the session each page starts with.
TEST_F(YearOfTraffic, PagingKeysLandWhereTheySay) {
    dir_.Write("out.his", YearOfPolls());
    const int newest = kYearSessions - 1;
    const struct {
        const char* order;
        const char* keys;
        std::vector<int> heads;  // the first page's, then one after each key
    } cases[] = {
        {"NEWEST STATS", "nnp", {newest, newest - 8, newest - 16, newest - 8}},
        {"NEWEST STATS", "lpf", {newest, 7, 15, newest}},
        {"NEWEST STATS", "nlf", {newest, newest - 8, 7, newest}},
        {"OLDEST", "nnp", {0, 8, 16, 8}},
        {"OLDEST", "lpf", {0, newest - 7, newest - 15, 0}},
        {"OLDEST", "nlp", {0, 8, newest - 7, newest - 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << ", keys \"" << c.keys << "\"");
        auto door = StartDoor(c.order);
        door->SendKeys("o");
        ASSERT_NO_FATAL_FAILURE(ExpectHead(*door, c.heads[0]));
        for (std::size_t k = 0; c.keys[k] != '\0'; ++k) {
            door->SendKeys(std::string(1, c.keys[k]));
            ASSERT_NO_FATAL_FAILURE(ExpectHead(*door, c.heads[k + 1])) << "after " << c.keys[k];
        }
        door->SendKeys("qq");
        EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
    }
}

// D and a date in the configured order (day/month/year here): a binary search over a year
// of sessions lands on the day's first session oldest first, on its last newest first.
TEST_F(YearOfTraffic, AJumpLandsOnTheDay) {
    const int newest = kYearSessions - 1;
    const int march15 = (31 + 28 + 14) * 288;
    // The year, then a clock set back: a day of sessions stamped 1 February again.
    std::string set_back;
    for (int i = 0; i < 288; ++i) {
        Session s = Poll(31 * 288 + i);
        s.name = "Session " + std::to_string(kYearSessions + i);
        set_back += BinkdRecord(s);
    }
    const struct {
        const char* order;
        const char* typed;
        int head;
        bool clock_set_back;
    } cases[] = {
        {"OLDEST", "15/3/2026", march15, false},      {"NEWEST", "15/3/2026", march15 + 287, false},
        {"NEWEST", "15/3/26", march15 + 287, false},  {"OLDEST", "31/12/2026", newest - 287, false},
        {"OLDEST", "1/1/2027", newest, false},  // after the last session: the newest
        {"NEWEST", "31/12/2025", 0, false},     // before the first: the oldest
        {"NEWEST", "15/3/2026", march15 + 287, true}, {"OLDEST", "15/3/2026", march15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.order << " " << c.typed << (c.clock_set_back ? ", clock set back" : ""));
        dir_.Write("out.his", YearOfPolls() + (c.clock_set_back ? set_back : ""));
        auto door = StartDoor(c.order);
        door->SendKeys("o");
        ASSERT_TRUE(door->WaitForText(23, "(Q)uit:", kTimeoutMs)) << door->ScreenText();
        door->SendKeys("d");
        ASSERT_TRUE(door->WaitForText(23, "Go to date (D/M/Y): ", kTimeoutMs))
            << door->ScreenText();
        door->SendKeys(std::string(c.typed) + "\r");
        ASSERT_NO_FATAL_FAILURE(ExpectHead(*door, c.head));
        door->SendKeys("qq");
        EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
    }
}

// S at the menu: the last 30 days of the year, summed here from the sessions; the chart's
// days end with the newest.
TEST_F(YearOfTraffic, TheStatisticsScreenSumsTheLastThirtyDays) {
    dir_.Write("out.his", YearOfPolls());
    const int first = kYearSessions - 30 * 288;
    uint64_t received = 0, sent = 0;
    for (int i = first; i < kYearSessions; ++i) {
        received += Poll(i).received;
        sent += Poll(i).sent;
    }
    auto door = StartDoor("NEWEST STATS");
    ASSERT_TRUE(door->WaitForText(13, "<S>tatistics", kTimeoutMs)) << door->ScreenText();
    door->SendKeys("s");
    ASSERT_TRUE(door->WaitForText(23, "Press <ENTER> to continue", kTimeoutMs))
        << door->ScreenText();
    EXPECT_EQ(door->RowCp437(1).substr(6, 68),
              "Last 30 days: sessions from 2/12/2026 0:00:00 to 31/12/2026 23:55:00");
    EXPECT_EQ(door->RowCp437(21).substr(0, 70),
              ("Sessions 8640 (0 in, 8640 out)   Received " + std::to_string(received) +
               "   Sent " + std::to_string(sent) + std::string(80, ' '))
                  .substr(0, 70));
    // Every day had traffic both ways: 60 bars stand on the chart's bottom row.
    const std::string bottom = door->RowCp437(9).substr(7, 60);
    EXPECT_EQ(std::count_if(bottom.begin(), bottom.end(),
                            [](char c) { return c == '\xDB' || c == '\xDC'; }),
              60)
        << door->ScreenText();
    EXPECT_EQ(door->RowCp437(11).substr(65, 2), "31");  // the newest day, the last pair
    EXPECT_EQ(door->RowCp437(12).substr(0, 4), "Link");
    door->SendKeys("\rq");
    EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
}

// Record 0 of the 102-byte layout is a header: newest first it is never shown, not even on
// the last page.
TEST_F(YearOfTraffic, NewestFirstNeverShowsRecordZeroOfTheFixedLayout) {
    std::string file = FixedRecord(4242);  // record 0: a header that looks like a connection
    for (int n = 1; n <= 10; ++n) file += FixedRecord(n);
    dir_.Write("out.his", file);
    auto door = StartDoor("NEWEST", false);
    door->SendKeys("o");
    ASSERT_TRUE(door->WaitForText(5, "Node 10 BBS", kTimeoutMs)) << door->ScreenText();
    EXPECT_TRUE(door->WaitForText(19, "Node 3 BBS", kTimeoutMs)) << door->ScreenText();
    door->SendKeys("l");
    ASSERT_TRUE(door->WaitForText(5, "Node 8 BBS", kTimeoutMs)) << door->ScreenText();
    EXPECT_TRUE(door->WaitForText(19, "Node 1 BBS", kTimeoutMs)) << door->ScreenText();
    EXPECT_EQ(door->ScreenText().find("4242"), std::string::npos) << door->ScreenText();
    door->SendKeys("n");  // the last page: the listing ends
    ASSERT_TRUE(door->WaitForText(20, "Make your selection please:", kTimeoutMs));
    EXPECT_EQ(door->ScreenText().find("4242"), std::string::npos);
    door->SendKeys("q");
    EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
}

// binkd appends a session while the caller waits at a page prompt: newest first it heads the
// first page, oldest first it follows on the last.
TEST_F(YearOfTraffic, ASessionAppendedDuringTheListingAppearsInEitherOrder) {
    const std::string year = YearOfPolls();
    const std::string appended = BinkdRecord(Poll(kYearSessions));
    const struct {
        const char* order;
        const char* before;  // keys before the session is appended
        const char* after;
        int head_before;
    } cases[] = {
        {"NEWEST", "n", "f", kYearSessions - 9},
        {"NEWEST", "", "p", kYearSessions - 1},
        {"OLDEST", "l", "n", kYearSessions - 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << ", " << c.before << " then " << c.after);
        dir_.Write("out.his", year);
        auto door = StartDoor(c.order);
        door->SendKeys(std::string("o") + c.before);
        ASSERT_NO_FATAL_FAILURE(ExpectHead(*door, c.head_before));
        ASSERT_TRUE(door->WaitForText(23, "(Q)uit:", kTimeoutMs));
        // The page is shown and its prompt waits: binkd writes now.
        std::FILE* file = std::fopen((dir_.Path() + "/out.his").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(appended.data(), 1, appended.size(), file);
        std::fclose(file);
        door->SendKeys(c.after);
        if (std::string(c.order) == "NEWEST") {
            ASSERT_NO_FATAL_FAILURE(ExpectHead(*door, kYearSessions));
        } else {
            const std::string name = "Session " + std::to_string(kYearSessions) + " ";
            ASSERT_TRUE(door->WaitForText(5, name, kTimeoutMs)) << door->ScreenText();
        }
        door->SendKeys("qq");
        EXPECT_EQ(door->WaitForExit(kTimeoutMs), 0);
    }
}

}  // namespace
