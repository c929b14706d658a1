#include "door/call/door_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "call/call_fixture.h"
#include "door/setup/door_state.h"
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
