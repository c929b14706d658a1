// The door on the history files of real binkd nodes (Debian's binkd): three nodes on
// loopback in a temporary folder exchange files; the door then lists the history that
// node A's binkd wrote, and each listed session must be what A's own text log says about
// it. binkd runs in a zone east of UTC, the door in one west of it: the listing shows
// binkd's wall clock. Skipped when binkd is not installed (scripts/install-deps.sh
// installs it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;

constexpr int kDoorTimeoutMs = 10000;
// binkd's sessions on loopback take about a second; a loaded machine may take far longer.
constexpr int kBinkdTimeoutSeconds = 120;
// binkd's zone: UTC+5:30, so its wall clock differs from UTC by a non-whole hour.
constexpr const char* kBinkdZone = "XST-5:30";
constexpr const char* kDoorZone = "YST+3";

std::string FindBinkd() {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/local/sbin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string candidate = path.substr(start, end - start) + "/binkd";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// A loopback port no one listens on now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

struct Node {
    std::string name;     // its folder
    std::string address;  // 4D, without the domain
    std::string sysname, location;
    int port = 0;  // 0: no server
};

// What node A's log says about one finished session.
struct LoggedSession {
    bool outbound = false;
    std::string address;  // zone:net/node.point
    std::string sysname, location;
    long sent = -1, received = -1;
    int first_second = -1, done_second = -1;  // seconds of the day, binkd's wall clock
    int day = 0, month = 0;
};

int MonthNumber(const std::string& name) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == kMonths[i]) return i + 1;
    }
    return 0;
}

// binkd's log lines: "+ 17 Dec 08:24:22 [9234] done (to 2:5020/2@fidonet, OK, S/R: 1/0
// (1234/0 bytes))", with the remote's "SYS" and "LOC" lines under the same process number.
// (Read with sscanf: GCC 12's <regex> trips -Wmaybe-uninitialized in optimised builds.)
std::vector<LoggedSession> ReadLog(const std::string& path) {
    std::map<int, LoggedSession> open;
    std::vector<LoggedSession> done;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        int day = 0, hour = 0, minute = 0, second = 0, process = 0, at = 0;
        char month[4] = {};
        if (std::sscanf(line.c_str(), "%*c %d %3s %d:%d:%d [%d] %n", &day, month, &hour, &minute,
                        &second, &process, &at) != 6 ||
            at == 0) {
            continue;
        }
        LoggedSession& s = open[process];
        const int seconds = hour * 3600 + minute * 60 + second;
        if (s.first_second < 0) {
            s.first_second = seconds;
            s.day = day;
            s.month = MonthNumber(month);
        }
        const std::string text = line.substr(static_cast<std::size_t>(at));
        if (text.rfind("SYS ", 0) == 0) s.sysname = text.substr(4);
        if (text.rfind("LOC ", 0) == 0) s.location = text.substr(4);
        char direction[5] = {}, address[64] = {};
        long sent = 0, received = 0;
        if (text.rfind("done (", 0) == 0 &&
            std::sscanf(text.c_str(), "done (%4s %63[0-9:/.]@%*[^,], OK, S/R: %*d/%*d (%ld/%ld",
                        direction, address, &sent, &received) == 4) {
            s.outbound = std::string(direction) == "to";
            s.address = address;
            if (s.address.find('.') == std::string::npos) s.address += ".0";
            s.sent = sent;
            s.received = received;
            s.done_second = seconds;
            done.push_back(s);
            open.erase(process);
        }
    }
    return done;
}

// A column of a listing row: from column first (1-based) up to the next blank, or a fixed
// width.
std::string Field(const std::string& row, int first, std::size_t width) {
    return row.substr(static_cast<std::size_t>(first - 1), width);
}
std::string Word(const std::string& row, int first) {
    const std::string rest = row.substr(static_cast<std::size_t>(first - 1));
    return rest.substr(0, rest.find(' '));
}
std::string Padded(const std::string& text, std::size_t width) {
    return (text + std::string(width, ' ')).substr(0, width);
}

class BinkdHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        binkd_ = FindBinkd();
        if (binkd_.empty()) GTEST_SKIP() << "binkd is not installed (scripts/install-deps.sh)";
        a_ = {"a", "2:5020/100", "Harbour Lights", "Kiel, Germany", FreePort()};
        b_ = {"b", "2:5020/200", "The Extraordinarily Long-Named Lighthouse Keepers BBS",
              "Somewhere Far Beyond The Thirty-Eight Column Mark, North Sea", FreePort()};
        c_ = {"c", "2:5020/300.7",
              "Caf\xC3\xA9 Gr\xC3\xB6\xC3\x9F"
              "e \x81 Point",
              "Z\xC3\xBCrich, Schweiz", 0};
        ASSERT_NE(a_.port, 0);
        ASSERT_NE(b_.port, 0);
        WriteConfig(a_, {b_, c_});
        WriteConfig(b_, {a_});
        WriteConfig(c_, {a_});
        StartServer(a_);
        StartServer(b_);
    }

    void TearDown() override {
        for (const pid_t pid : servers_) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }

    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

    void WriteConfig(const Node& node, const std::vector<Node>& links) {
        const std::string home = Path(node.name);
        std::string cfg = "domain fidonet " + home + "/outb 2\n" + "address " + node.address +
                          "@fidonet\n" + "sysname \"" + node.sysname + "\"\n" + "location \"" +
                          node.location + "\"\n" + "sysop \"Sysop " + node.name + "\"\n" +
                          "nodeinfo 115200,TCP,BINKP\n" + "log " + home + "/binkd.log\n" +
                          "loglevel 6\nconlog 0\n" + "iport " + std::to_string(node.port) + "\n" +
                          "inbound " + home + "/inb\n" + "inbound-nonsecure " + home + "/inb\n" +
                          "pid-file " + home + "/binkd.pid\n" + "fdinhist " + home + "/in.his\n" +
                          "fdouthist " + home + "/out.his\n";
        for (const Node& link : links) {
            const std::string host =
                link.port != 0 ? "127.0.0.1:" + std::to_string(link.port) : "-";
            cfg += "node " + link.address + "@fidonet " + host + " - - " + home + "/to-" +
                   link.name + "\n";
            mkdir((home + "/to-" + link.name).c_str(), 0755);
        }
        dir_.Write(node.name + "/binkd.cfg", cfg);
        for (const char* sub : {"/outb", "/inb"}) mkdir((home + sub).c_str(), 0755);
        for (const Node& link : links) mkdir((home + "/to-" + link.name).c_str(), 0755);
    }

    // A file waiting at from for to.
    void Queue(const Node& from, const Node& to, const std::string& name, std::size_t size) {
        dir_.Write(from.name + "/to-" + to.name + "/" + name, std::string(size, 'x'));
    }

    pid_t Spawn(const Node& node, const std::vector<std::string>& args) {
        const std::string out = Path(node.name + "/binkd.out");
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("TZ", kBinkdZone, 1);
            if (chdir(Path(node.name).c_str()) != 0) _exit(126);
            if (freopen(out.c_str(), "a", stdout) == nullptr) _exit(126);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(binkd_.c_str())};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(binkd_.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    void StartServer(const Node& node) {
        servers_.push_back(Spawn(node, {"-s", "binkd.cfg"}));
        const std::string log = Path(node.name + "/binkd.log");
        const std::string listening = "servmgr listen on *:" + std::to_string(node.port);
        for (int i = 0; i < kBinkdTimeoutSeconds * 10; ++i) {
            if (e2e::ReadFileBytes(log).find(listening) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << node.name << "'s binkd does not listen: " << e2e::ReadFileBytes(log)
               << e2e::ReadFileBytes(Path(node.name + "/binkd.out"));
    }

    // One session: from polls to (binkd -p -P) and quits once the queue is empty.
    void Poll(const Node& from, const Node& to) {
        const pid_t pid = Spawn(from, {"-p", "-P", to.address + "@fidonet", "binkd.cfg"});
        int status = 0;
        for (int i = 0; i < kBinkdTimeoutSeconds * 20; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << status << e2e::ReadFileBytes(Path(from.name + "/binkd.out"));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << from.name << " calling " << to.name << " did not end";
    }

    // The door, locally, on A's two files with configuration line 10 BINKD and line 11 as
    // given.
    std::unique_ptr<DoorProcess> StartDoor(const std::string& line11 = "") {
        dir_.Write(
            "door/quorbel.cfg",
            e2e::DosLines({"Harbour Lights BBS", "Mara Lindqvist", "LOCAL", "0", "",
                           Path("a/in.his"), Path("a/out.his"), "O", "O", " binkd ", line11}));
        e2e::LaunchOptions options;
        options.working_dir = Path("door");
        options.args = {"/L"};
        options.env = {{"TZ", kDoorZone}};
        auto door = std::make_unique<DoorProcess>(options);
        EXPECT_TRUE(door->WaitForText(DoorProcess::kAnyRow, "Enter your name", kDoorTimeoutMs))
            << door->ScreenText();
        door->SendKeys("\r");
        EXPECT_TRUE(door->WaitForText(20, "Make your selection please:", kDoorTimeoutMs))
            << door->ScreenText();
        return door;
    }

    // Sessions logged[first..] against the listed rows from row 5 on.
    static void ExpectListed(DoorProcess& door, const std::vector<LoggedSession>& logged,
                             std::size_t first, std::size_t count) {
        const int year = CurrentBinkdYear();
        for (std::size_t i = 0; i < count; ++i) {
            const LoggedSession& s = logged[first + i];
            const int row = 5 + 2 * static_cast<int>(i);
            const std::string top = door.RowCp437(row), bottom = door.RowCp437(row + 1);
            SCOPED_TRACE(testing::Message() << "session " << first + i << " (" << s.sysname << ")\n"
                                            << door.ScreenText());
            // The columns up to the date's: the name and location as binkd got them, at most
            // 31 and 39 bytes in binkd's record, 30 and 38 in the listing's.
            EXPECT_EQ(Field(top, 1, 28), Padded(s.sysname.substr(0, 30), 28));
            EXPECT_EQ(Field(bottom, 1, 28), Padded(s.location.substr(0, 38), 28));
            EXPECT_EQ(Word(top, 42), s.address);
            EXPECT_EQ(Word(top, 60), std::to_string(s.received));
            EXPECT_EQ(Word(top, 70), std::to_string(s.sent));
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
            ASSERT_EQ(std::sscanf(Word(top, 29).c_str(), "%d/%d/%d", &y, &mo, &d), 3) << top;
            ASSERT_EQ(std::sscanf(Word(bottom, 29).c_str(), "%d:%d:%d", &h, &mi, &se), 3);
            EXPECT_EQ(d, s.day);
            EXPECT_EQ(mo, s.month);
            EXPECT_TRUE(y == year || y == year - 1) << y;
            const int start = h * 3600 + mi * 60 + se;
            EXPECT_GE(start, s.first_second);
            EXPECT_LE(start, s.done_second);
            const int connect = std::stoi(Word(bottom, 42));
            EXPECT_GE(connect, 0);
            EXPECT_LE(connect, s.done_second - s.first_second + 1);
        }
        const int after = 5 + 2 * static_cast<int>(count);
        if (after <= 20) {
            EXPECT_EQ(door.RowText(after), std::string(80, ' '));
        }
    }

    static int CurrentBinkdYear() {
        const std::time_t now = std::time(nullptr) + 5 * 3600 + 1800;
        std::tm parts{};
        gmtime_r(&now, &parts);
        return parts.tm_year + 1900;
    }

    std::vector<LoggedSession> Logged(bool outbound) {
        std::vector<LoggedSession> picked;
        for (const LoggedSession& s : ReadLog(Path("a/binkd.log"))) {
            if (s.outbound == outbound) picked.push_back(s);
        }
        return picked;
    }

    e2e::TempDir dir_;
    std::string binkd_;
    Node a_, b_, c_;
    std::vector<pid_t> servers_;
};

// A sends a file, A receives one, C polls with nothing to send, then C and A exchange
// files in one session. B's name and location are longer than their columns; C, a point,
// has UTF-8 and a code page 437 byte in its name.
TEST_F(BinkdHistory, EverySessionIsListedAsBinkdLoggedIt) {
    Queue(a_, b_, "toB.pkt", 1234);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    Queue(b_, a_, "toA.pkt", 4321);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));
    Queue(c_, a_, "fromC.pkt", 999);
    Queue(a_, c_, "toC.pkt", 77777);
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));

    const std::vector<LoggedSession> outbound = Logged(true), inbound = Logged(false);
    ASSERT_EQ(outbound.size(), 2u) << e2e::ReadFileBytes(Path("a/binkd.log"));
    ASSERT_EQ(inbound.size(), 2u) << e2e::ReadFileBytes(Path("a/binkd.log"));
    // The log itself says what was sent: the comparison below is not between two blanks.
    EXPECT_EQ(outbound[0].sent, 1234);
    EXPECT_EQ(outbound[1].received, 4321);
    EXPECT_EQ(inbound[0].sent + inbound[0].received, 0);
    EXPECT_EQ(inbound[1].received, 999);
    EXPECT_EQ(inbound[1].sent, 77777);
    EXPECT_EQ(outbound[0].sysname, b_.sysname);
    EXPECT_EQ(inbound[0].sysname, c_.sysname);
    EXPECT_EQ(inbound[0].address, "2:5020/300.7");
    ASSERT_EQ(e2e::ReadFileBytes(Path("a/out.his")).size(), 2 * 116u);
    ASSERT_EQ(e2e::ReadFileBytes(Path("a/in.his")).size(), 2 * 116u);

    auto door = StartDoor();
    for (const auto& [key, sessions] : {std::pair{"i", inbound}, std::pair{"o", outbound}}) {
        door->SendKeys(key);
        ASSERT_TRUE(door->WaitForText(23, "Press <ENTER> to continue", kDoorTimeoutMs))
            << door->ScreenText();
        ExpectListed(*door, sessions, 0, sessions.size());
        door->SendKeys("\r");
        ASSERT_TRUE(door->WaitForText(20, "Make your selection please:", kDoorTimeoutMs));
    }
    door->SendKeys("q");
    EXPECT_EQ(door->WaitForExit(kDoorTimeoutMs), 0);
}

// The statistics screen over the sessions of the test: its totals are what A's log says
// binkd sent and received, and each link's sessions in and out are those the log shows.
TEST_F(BinkdHistory, TheStatisticsTotalsAreWhatBinkdLogged) {
    Queue(a_, b_, "toB.pkt", 1234);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    Queue(b_, a_, "toA.pkt", 4321);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    Queue(c_, a_, "fromC.pkt", 999);
    Queue(a_, c_, "toC.pkt", 77777);
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));

    const std::vector<LoggedSession> outbound = Logged(true), inbound = Logged(false);
    ASSERT_EQ(outbound.size(), 2u) << e2e::ReadFileBytes(Path("a/binkd.log"));
    ASSERT_EQ(inbound.size(), 2u) << e2e::ReadFileBytes(Path("a/binkd.log"));
    long received = 0, sent = 0;
    for (const auto* sessions : {&outbound, &inbound}) {
        for (const LoggedSession& s : *sessions) {
            received += s.received;
            sent += s.sent;
        }
    }
    EXPECT_EQ(received, 4321 + 999);  // the log itself: the sums are not of blanks
    EXPECT_EQ(sent, 1234 + 77777);

    auto door = StartDoor("NEWEST STATS");
    door->SendKeys("s");
    ASSERT_TRUE(door->WaitForText(23, "Press <ENTER> to continue", kDoorTimeoutMs))
        << door->ScreenText();
    EXPECT_EQ(door->RowCp437(21),
              Padded("Sessions 4 (2 in, 2 out)   Received " + std::to_string(received) +
                         "   Sent " + std::to_string(sent),
                     80))
        << door->ScreenText();
    // The links: B called twice by A, C calling A twice.
    for (const auto& [address, in, out] :
         {std::tuple{b_.address + ".0", 0, 2}, std::tuple{c_.address, 2, 0}}) {
        int row = 13;
        while (row <= 20 && Word(door->RowCp437(row), 1) != address) ++row;
        ASSERT_LE(row, 20) << address << "\n" << door->ScreenText();
        EXPECT_EQ(Field(door->RowCp437(row), 41, 11),
                  Padded(std::string(5 - std::to_string(in).size(), ' ') + std::to_string(in) +
                             std::string(6 - std::to_string(out).size(), ' ') + std::to_string(out),
                         11));
    }
    EXPECT_EQ(Field(door->RowCp437(13), 20, 20), c_.sysname.substr(0, 20));  // the busiest
    door->SendKeys("\rq");
    EXPECT_EQ(door->WaitForExit(kDoorTimeoutMs), 0);
}

// binkd's history files built afresh from A's text log hold the same sessions as the
// files binkd wrote: same addresses, domains, texts (cut as binkd cuts them) and amounts,
// and the same start dates (the seconds may differ: the log's start line is not the
// moment binkd stamps).
TEST_F(BinkdHistory, TheToolBuildsTheSameHistoryFromBinkdsLog) {
    Queue(a_, b_, "toB.pkt", 1234);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    Queue(a_, c_, "toC.pkt", 4321);
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));
    ASSERT_NO_FATAL_FAILURE(Poll(c_, a_));
    const std::string tool = "'" + e2e::HistoryToolBinary() + "' ";
    const std::string build = tool + "from-binkd-log '" + Path("a/binkd.log") + "' '" +
                              Path("log-in.his") + "' '" + Path("log-out.his") +
                              "' --year=" + std::to_string(CurrentBinkdYear()) + " > /dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    // Printed without the time of day and the connect time.
    auto printed = [&](const std::string& file) {
        const std::string out = Path("printed.txt");
        const std::string command = tool + "--binkd print '" + Path(file) + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::istringstream lines(e2e::ReadFileBytes(out));
        std::string kept, line;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            line.erase(10, 9);  // " HH:MM:SS" after the date
            const std::size_t secs = line.find(" secs=");
            if (secs != std::string::npos) line.erase(secs, line.find(' ', secs + 1) - secs);
            kept += line + "\n";
        }
        return kept;
    };
    for (const char* direction : {"in", "out"}) {
        SCOPED_TRACE(direction);
        const std::string from_binkd = printed(std::string("a/") + direction + ".his");
        EXPECT_EQ(printed(std::string("log-") + direction + ".his"), from_binkd);
        EXPECT_NE(from_binkd.find(direction == std::string("in") ? "sent=4321" : "sent=1234"),
                  std::string::npos)
            << from_binkd;
    }
}

// The door holds A's outbound file open at the page prompt while binkd appends a session
// to it: binkd's session ends as usual, and the next page lists the new session too.
TEST_F(BinkdHistory, ASessionEndingDuringAListingIsListedAndBinkdIsUndisturbed) {
    // Eight sessions from before, written with the tool, then a real one: a page and one.
    std::string text;
    for (int n = 1; n <= 8; ++n) {
        text += "2026-01-0" + std::to_string(n) + " 10:00:00 2:2452/" + std::to_string(n) +
                " secs=60 rcvd=1 sent=2 domain=fidonet name=\"Earlier " + std::to_string(n) +
                "\" loc=Past\n";
    }
    dir_.Write("earlier.txt", text);
    const std::string write = "'" + e2e::HistoryToolBinary() + "' --binkd write '" +
                              Path("a/out.his") + "' '" + Path("earlier.txt") + "'";
    ASSERT_EQ(std::system(write.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));

    auto door = StartDoor();
    door->SendKeys("o");
    ASSERT_TRUE(door->WaitForText(23, "(N)ext", kDoorTimeoutMs)) << door->ScreenText();
    EXPECT_EQ(Word(door->RowCp437(19), 1), "Earlier");
    Queue(a_, b_, "during.pkt", 5555);
    ASSERT_NO_FATAL_FAILURE(Poll(a_, b_));
    ASSERT_EQ(e2e::ReadFileBytes(Path("a/out.his")).size(), 10 * 116u);

    const std::vector<LoggedSession> outbound = Logged(true);
    ASSERT_EQ(outbound.size(), 2u) << e2e::ReadFileBytes(Path("a/binkd.log"));
    EXPECT_EQ(outbound[1].sent, 5555);
    door->SendKeys("n");
    ASSERT_TRUE(door->WaitForText(23, "Press <ENTER> to continue", kDoorTimeoutMs))
        << door->ScreenText();
    ExpectListed(*door, outbound, 0, 2);
    door->SendKeys("\rq");
    EXPECT_EQ(door->WaitForExit(kDoorTimeoutMs), 0);
}

}  // namespace
