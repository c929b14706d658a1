#include "door/call/door_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "call/call_fixture.h"
#include "door/setup/switches.h"
#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/log_file.h"
#include "platform/pc/plain_lines.h"

namespace {

// A log line after its time ("2026-12-17T08:25:27+01:00") and process ("quorbel[42]: ");
// "bad stamp" when they are not there.
std::string WithoutStamp(const std::string& line) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd quorbel[";
    if (line.size() < shape.size()) return "bad stamp";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = line[i];
        const bool ok = shape[i] == 'd'   ? (c >= '0' && c <= '9')
                        : shape[i] == '+' ? (c == '+' || c == '-')
                                          : c == shape[i];
        if (!ok) return "bad stamp";
    }
    const std::size_t end = line.find("]: ", shape.size());
    if (end == std::string::npos) return "bad stamp";
    return line.substr(end + 3);
}

class DoorLogTest : public CallTest {
  protected:
    void SetUp() override {
        CallTest::SetUp();
        ASSERT_NE(mkdtemp(dir_), nullptr);
        ResetLogFile();
        ResetReports();
    }
    void TearDown() override {
        ResetLogFile();
        ResetReports();
        unsetenv("DOOR_LOG");
        std::system((std::string("rm -rf ") + dir_).c_str());
        CallTest::TearDown();
    }
    std::string Path(const std::string& name) const { return std::string(dir_) + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    char dir_[32] = "/tmp/quorbel-log-XXXXXX";
};

// %N is the node; the caller's name and the BBS's come from a drop file and are quoted,
// every byte that could act on a terminal written as \xNN.
TEST_F(DoorLogTest, StartAndEndOfACallOneLineEach) {
    setenv("DOOR_LOG", Path("node%N.log").c_str(), 1);
    DoorState.NodeNumber = 7;
    DoorState.LocalMode = 1;
    DoorState.UserName = "Jo\x1B[2J\"Q\" \x8E\\";
    DoorState.DropFileKind = kDropFileDoor32;
    DoorState.BbsSoftware = "Synchronet\r\n";
    DoorLogStart();
    clock.SetTime(12, 3, 30);
    DoorState.EndReason = kEndOutOfTime;
    DoorLogEnd();

    std::istringstream log(Read(Path("node7.log")));
    std::string start, end;
    ASSERT_TRUE(std::getline(log, start));
    ASSERT_TRUE(std::getline(log, end));
    EXPECT_EQ(WithoutStamp(start), R"(node 7 start: caller "Jo\x1B[2J\"Q\" \x8E\\", )"
                                   R"(DOOR32.SYS from "Synchronet\x0D\x0A", line local)");
    EXPECT_EQ(WithoutStamp(end), "node 7 end: out of time, exit code 0, 3 minutes used");
    EXPECT_TRUE(PendingReports().empty());
}

// Alt-H writes the end before the line drops; the exit handler's end adds nothing then,
// unless a modem kept the call and it ended some other way.
TEST_F(DoorLogTest, ASysopsHangUpIsLoggedAheadAndOnce) {
    const struct {
        uint8_t final_reason;
        std::vector<std::string> ends;
    } cases[] = {
        {kEndSysopHangUp, {"node 7 end: sysop's hang-up, exit code 0, 0 minutes used"}},
        {kEndOutOfTime,
         {"node 7 end: sysop's hang-up, exit code 0, 0 minutes used",
          "node 7 end: out of time, exit code 0, 0 minutes used"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.final_reason});
        unlink(Path("node7.log").c_str());
        setenv("DOOR_LOG", Path("node7.log").c_str(), 1);
        ResetLogFile();
        DoorState.EndLogged = 0;
        DoorState.EndReason = 0;
        DoorState.NodeNumber = 7;
        DoorLogStart();
        DoorLogSysopHangUp();
        DoorState.EndReason = c.final_reason;
        DoorLogEnd();  // the exit handler's
        std::istringstream log(Read(Path("node7.log")));
        std::vector<std::string> ends;
        for (std::string text; std::getline(log, text);) {
            if (text.find(" end: ") != std::string::npos) ends.push_back(WithoutStamp(text));
        }
        EXPECT_EQ(ends, c.ends);
    }
}

// The configuration file is read before the switches: an error there still counts for the
// node that /N names.
TEST_F(DoorLogTest, AnErrorBeforeTheSwitchesCountsForTheNodeSwitch) {
    setenv("DOOR_LOG", Path("node%N.log").c_str(), 1);
    SetCommandLine({"/n3"});
    DoorState.NodeNumber = 1;
    DoorLogError("HEY!");
    SetCommandLine(std::vector<std::string>{});
    EXPECT_NE(Read(Path("node3.log")).find("]: node 3 error: HEY!\n"), std::string::npos);
}

// A node the door does not serve stops the door; its lines name the node as given and go
// to no node's file (/N300 went to node 44's, /N555 to node 43's, /N256 to node 1's). The
// same for a node from DOOR32.SYS line 11 or the local log-in's first parameter.
TEST_F(DoorLogTest, ARefusedNodeHasNoNodeFileAndIsNamedAsGiven) {
    const struct {
        const char* node;  // the /N switch, or nullptr: line 11 or the log-in's parameter
        const char* named;
    } cases[] = {
        {"/N300", "node 300 "}, {"/N555", "node 555 "}, {"/N256", "node 256 "},
        {"/N0", "node 0 "},     {"/Nx", "node \"x\" "}, {nullptr, "node 300 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "300 from a drop file");
        SetCommandLine(c.node ? std::vector<std::string>{c.node} : std::vector<std::string>{});
        for (const std::string& log : {std::string("node%N.log"), std::string("all.log")}) {
            ResetLogFile();
            ResetReports();
            setenv("DOOR_LOG", Path(log).c_str(), 1);
            DoorState.NodeNumber = 1;
            DoorState.RefusedNode.Clear();
            if (c.node) {
                EXPECT_HALT(DoorParseSwitches(), 1);
            } else {
                EXPECT_HALT(NodeNumberOrStop(300), 1);
            }
            DoorLogEnd();  // the exit handler's line
        }
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            EXPECT_EQ(entry.path().filename(), "all.log");
            ++files;
        }
        EXPECT_EQ(files, 1u);
        std::istringstream shared(Read(Path("all.log")));
        std::string error, end;
        ASSERT_TRUE(std::getline(shared, error));
        ASSERT_TRUE(std::getline(shared, end));
        EXPECT_EQ(WithoutStamp(error).rfind(std::string(c.named) + "error: Node ", 0), 0u) << error;
        EXPECT_EQ(WithoutStamp(end).rfind(std::string(c.named) + "end: fatal error", 0), 0u) << end;
        std::filesystem::remove(Path("all.log"));
    }
    SetCommandLine(std::vector<std::string>{});
}

// A full disk (a file-size limit stands in for it, in a child process) takes only part of a
// line: the file is cut back to its last whole line, and one line on standard error says
// that the log is losing lines. Once there is room again, the next line stands whole on a
// line of its own, also after a line that someone else left without its end.
TEST_F(DoorLogTest, ALineIsWrittenWholeOrNotAtAll) {
    const std::string path = Path("node1.log");
    const std::string earlier = "2026-12-17T08:25:27+01:00 quorbel[1]: node 2 end: quit\n";
    std::ofstream(path) << earlier;
    setenv("DOOR_LOG", path.c_str(), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit room{};
        getrlimit(RLIMIT_FSIZE, &room);
        rlimit full = room;
        full.rlim_cur = earlier.size() + 40;  // the line is cut after 40 bytes
        setrlimit(RLIMIT_FSIZE, &full);
        DoorState.NodeNumber = 1;
        DoorLogError("start: caller \"John Q Public\", DOOR.SYS, line COM1");
        DoorLogError("end: quit, exit code 0, 5 minutes used");
        setrlimit(RLIMIT_FSIZE, &room);
        DoorLogError("after the disk has room again");
        const auto& reports = PendingReports();
        const bool said =
            reports.size() == 1 && reports[0].find("is losing lines") != std::string::npos;
        _exit(said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "one line on standard error says the log loses lines";
    std::string log = Read(path);
    ASSERT_EQ(log.rfind(earlier, 0), 0u) << log;
    std::string rest = log.substr(earlier.size());
    EXPECT_EQ(rest.find('\n'), rest.size() - 1) << log;
    EXPECT_EQ(WithoutStamp(rest.substr(0, rest.size() - 1)),
              "node 1 error: after the disk has room again")
        << log;

    // A line left without its end (an earlier door cut off, a hand edit).
    ResetLogFile();
    std::ofstream(path, std::ios::trunc) << "2026-12-17T08:25:27+01:00 quorbel[1]: node 2 sta";
    DoorState.NodeNumber = 1;
    DoorLogError("next");
    log = Read(path);
    EXPECT_NE(log.find("node 2 sta\n"), std::string::npos) << log;
    EXPECT_EQ(WithoutStamp(log.substr(log.find('\n') + 1)), "node 1 error: next\n") << log;
}

// The log must be the door's own, or root's: a file with another name (a hard link) is
// written there as well; a new log is made for the door's user and group only (0640, or
// less under a stricter umask). A refusal costs one line on standard error.
TEST_F(DoorLogTest, ANewLogIsTheDoorsAndALinkedOneIsRefused) {
    const mode_t old_mask = umask(022);
    setenv("DOOR_LOG", Path("new.log").c_str(), 1);
    DoorLogError("x");
    struct stat st {};
    ASSERT_EQ(stat(Path("new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    umask(old_mask);

    ResetLogFile();
    std::ofstream(Path("profile")) << "ours\n";
    ASSERT_EQ(link(Path("profile").c_str(), Path("linked.log").c_str()), 0);
    setenv("DOOR_LOG", Path("linked.log").c_str(), 1);
    DoorLogError("one");
    DoorLogError("two");
    EXPECT_EQ(Read(Path("profile")), "ours\n");
    ASSERT_EQ(PendingReports().size(), 1u);
    EXPECT_NE(PendingReports()[0].find("other names"), std::string::npos) << PendingReports()[0];
}

// Another user made node1.log first (0666, in a directory she may write into): the door
// would append its callers to her file, where she reads the names and forges or wipes
// lines. Refused with one line on standard error. Making her file needs root.
TEST_F(DoorLogTest, AnotherUsersLogIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    constexpr uid_t kHer = 4242;
    const std::string hers = Path("node1.log");
    std::ofstream(hers) << "";
    ASSERT_EQ(chmod(hers.c_str(), 0666), 0);
    ASSERT_EQ(chown(hers.c_str(), kHer, kHer), 0);
    setenv("DOOR_LOG", Path("node%N.log").c_str(), 1);
    DoorState.NodeNumber = 1;
    DoorLogError("HEY! DOOR.SYS Can't be opened for input!");
    DoorLogEnd();
    EXPECT_EQ(Read(hers), "");
    ASSERT_EQ(PendingReports().size(), 1u);
    EXPECT_NE(PendingReports()[0].find("belongs to another user"), std::string::npos)
        << PendingReports()[0];
}

// Appended to, never through a link: a log that cannot be opened costs one line on
// standard error, and the door goes on without it.
TEST_F(DoorLogTest, ALogThatCannotBeOpenedIsReportedOnce) {
    std::ofstream(Path("old.log")) << "earlier\n";
    setenv("DOOR_LOG", Path("old.log").c_str(), 1);
    DoorLogError("HEY! DOOR.SYS Can't be opened for input!");
    EXPECT_NE(Read(Path("old.log")).find("earlier\n"), std::string::npos);
    EXPECT_NE(Read(Path("old.log")).find("node 0 error: HEY! DOOR.SYS"), std::string::npos);

    ResetLogFile();
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link.log").c_str()), 0);
    setenv("DOOR_LOG", Path("link.log").c_str(), 1);
    DoorLogError("one");
    DoorLogError("two");
    ASSERT_EQ(PendingReports().size(), 1u);
    EXPECT_EQ(PendingReports()[0].rfind("quorbel: cannot open the log " + Path("link.log"), 0), 0u)
        << PendingReports()[0];
    EXPECT_NE(access(Path("target").c_str(), F_OK), 0) << "nothing made through the link";
}

}  // namespace
