// What a BBS that runs the door without a terminal sees: the help on standard output, and
// on standard error one plain line for every message that ends the door on the unseen
// sysop's screen, and one that names what was looked for when the caller's line is
// missing. Also DOOR32.SYS beyond the typical call: a local call, a plain-text caller, a
// handle that is not open, and a serial line (a pty) whose settings are given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::ConsoleMode;
using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;

constexpr int kTimeoutMs = 10000;
constexpr int kHandle = 5;
constexpr const char* kMenuPrompt = "Make your selection please: ";

std::string Config(const std::string& drop_file_kind) {
    return DosLines({"Quorbel Test BBS", "Sam Sysop", drop_file_kind, "0", "", "inbound.his",
                     "outbound.his", "D", "O"});
}

// A DOOR32.SYS: connection type, handle, emulation; the rest as a BBS writes it.
std::string Door32(const std::string& type, const std::string& handle,
                   const std::string& emulation = "1") {
    return DosLines({type, handle, "38400", "Synchronet BBS 3.19", "12", "Jane Doe", "jd", "50",
                     "30", emulation, "4"});
}

// A 52-line DOOR.SYS for a caller on the given port.
std::string DoorSys(const std::string& port) {
    std::vector<std::string> lines(52, "0");
    lines[0] = port;
    lines[4] = "38400";
    lines[9] = "John Q Public";
    lines[18] = "45";
    lines[19] = "GR";
    return DosLines(lines);
}

// The door in dir with the test's terminal as the sysop's screen, no line named outside.
LaunchOptions OnATerminal(const e2e::TempDir& dir) {
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.unset_env = {"FOSSIL_COM1", "FOSSIL_COM2"};
    return options;
}

// The same with no terminal at all: standard input empty, output and error kept apart.
LaunchOptions Headless(const e2e::TempDir& dir, std::vector<std::string> args = {}) {
    LaunchOptions options = OnATerminal(dir);
    options.console = ConsoleMode::Headless;
    options.args = std::move(args);
    return options;
}

TEST(StandardStreams, HelpWithoutATerminalGoesToStandardOutput) {
    e2e::TempDir dir;
    DoorProcess door(Headless(dir, {"/?"}));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Output(),
              "         Quorbel - version 1.1\n"
              "         ----------------------\n"
              " \n"
              "/?   - This screen \n"
              "/B#  - Sets the locked baud rate to #, ex. quorbel.exe /B57600 \n"
              "/D?  - Path to where the Drop file is found, ex. quorbel.exe /Dc:\\bbs \n"
              "/L   - Local Mode \n"
              "/Nx  - x is the node number, ex. quorbel.exe /N1 \n"
              "/Hx  - Used for passing a hot OS/2 com handle to door\n");
    EXPECT_EQ(door.Errors(), "");
}

TEST(StandardStreams, AMissingConfigurationFileIsReportedOnStandardError) {
    e2e::TempDir dir;
    DoorProcess door(Headless(dir));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Errors(),
              "quorbel: HEY! Can't Load \"quorbel.cfg\", which is the Config File!\n");
    EXPECT_EQ(door.Output(), "");
}

// DOOR_LOG holds the error the start-up stopped with and the end; a log that cannot be
// opened (here a directory) costs one line on standard error and the door goes on.
TEST(StandardStreams, StartUpErrorsReachTheDoorLog) {
    e2e::TempDir dir;
    LaunchOptions options = Headless(dir);
    options.env = {{"DOOR_LOG", dir.Path() + "/door.log"}};
    {
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    }
    const std::string log = e2e::ReadFileBytes(dir.Path() + "/door.log");
    EXPECT_NE(log.find("]: node 1 error: HEY! Can't Load \"quorbel.cfg\", which is the Config "
                       "File!\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("]: node 1 end: fatal error, exit code 1\n"), std::string::npos) << log;

    options.env = {{"DOOR_LOG", dir.Path()}};
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Errors(),
              "quorbel: cannot open the log " + dir.Path() +
                  " (DOOR_LOG): Is a directory\n"
                  "quorbel: HEY! Can't Load \"quorbel.cfg\", which is the Config File!\n");
}

// A full disk, here a file-size limit (prlimit) just above what the log holds: the door
// neither dies of the limit's signal nor leaves part of a line. The lines that do not fit
// are left out whole, and one line on standard error says that the log is losing lines.
TEST(StandardStreams, ALogOnAFullDiskLosesWholeLinesAndSaysSo) {
    const std::string prlimit = "/usr/bin/prlimit";
    if (access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << prlimit;
    e2e::TempDir dir;
    const std::string before = "2026-12-17T21:04:11+01:00 quorbel[4242]: node 2 end: quit\n";
    dir.Write("door.log", before);
    LaunchOptions options = Headless(dir);
    options.binary = prlimit;
    options.args = {"--fsize=" + std::to_string(before.size() + 30), e2e::QuorbelBinary()};
    options.env = {{"DOOR_LOG", dir.Path() + "/door.log"}};
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1) << door.Errors();  // no quorbel.cfg
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/door.log"), before);
    EXPECT_EQ(door.Errors(), "quorbel: the log " + dir.Path() +
                                 "/door.log (DOOR_LOG) is losing lines: File too large\n"
                                 "quorbel: HEY! Can't Load \"quorbel.cfg\", which is the Config "
                                 "File!\n");
}

// A rate above 65535 in DOOR.SYS reaches a serial line (a pty here, named in FOSSIL_COM1)
// as it is: 230400 and 460800 are not set as 38400 (their low 16 bits are 33792 and 2048).
TEST(StandardStreams, ASerialLineRunsAtTheDropFilesRateAbove65535) {
    const struct {
        const char* rate;
        speed_t speed;
    } cases[] = {{"115200", B115200}, {"230400", B230400}, {"460800", B460800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", Config("DOOR.SYS"));
        std::vector<std::string> lines(52, "0");
        lines[0] = "COM1:";
        lines[4] = c.rate;
        lines[9] = "John Q Public";
        lines[18] = "45";
        lines[19] = "GR";
        dir.Write("DOOR.SYS", DosLines(lines));
        e2e::LineCaller caller(master);
        LaunchOptions options = Headless(dir);
        options.env = {{"FOSSIL_COM1", ttyname(slave)}};
        DoorProcess door(options);
        caller.SetDoor(&door);
        ASSERT_TRUE(caller.WaitFor("lease", kTimeoutMs)) << door.Errors();
        termios during{};
        ASSERT_EQ(tcgetattr(slave, &during), 0);
        EXPECT_EQ(cfgetospeed(&during), c.speed) << e2e::DescribeTermios(during);
        caller.Type("q");
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0) << door.Errors();
        close(slave);
    }
}

// DOOR.SYS says COM2, the BBS set FOSSIL_COM1 only: standard error names FOSSIL_COM2.
TEST(StandardStreams, AMissingLineNamesTheVariableLookedFor) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    dir.Write("DOOR.SYS", DoorSys("COM2:"));
    e2e::LineCaller caller;
    LaunchOptions options = Headless(dir);
    caller.HandTo(options, kHandle);
    options.env = {{"FOSSIL_COM1", caller.Target()}};
    DoorProcess door(options);
    caller.CloseDoorEnd();
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Errors(),
              "quorbel: no caller's line for COM2: set FOSSIL_COM2 (see README)\n"
              "quorbel: You need a FOSSIL DRIVER to run this DOOR!\n");
}

// With the sysop's terminal there, the message is drawn on it and the reason follows on
// standard error (the same terminal here) once the terminal was given back.
TEST(StandardStreams, TheReasonFollowsTheSysopsTerminal) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    dir.Write("DOOR.SYS", DoorSys("COM2:"));
    DoorProcess door(OnATerminal(dir));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "You need a FOSSIL DRIVER", 0))
        << door.ScreenText();
    EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow,
                                 "quorbel: no caller's line for COM2: set FOSSIL_COM2", 0))
        << door.ScreenText();
    EXPECT_TRUE(e2e::SameTermios(door.TermiosBefore(), door.TermiosNow()));
}

TEST(StandardStreams, ADoor32HandleThatIsNotOpen) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
    dir.Write("door32.sys", Door32("2", "77"));
    DoorProcess door(Headless(dir));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Errors(),
              "quorbel: descriptor 77 from door32.sys is not open\n"
              "quorbel: You need a FOSSIL DRIVER to run this DOOR!\n");
}

// A handle that is not a connection the BBS passed on is refused with the reason: a
// number where nothing was passed (the door's own descriptors are there), standard output
// when it is a pipe to the BBS's log, and a number beyond any descriptor, named as written.
TEST(StandardStreams, ADoor32HandleTheBbsDidNotPassIsRefused) {
    const struct {
        const char* handle;
        const char* reason;
    } cases[] = {
        {"3", "quorbel: descriptor 3 from door32.sys is the door's own, not a line handed over\n"},
        {"1", "quorbel: descriptor 1 from door32.sys is not open for reading and writing\n"},
        // Standard error itself: refused, it is no caller's line, and the reason is written.
        {"2", "quorbel: descriptor 2 from door32.sys is not open for reading and writing\n"},
        {"4294967296", "quorbel: door32.sys line 2 \"4294967296\" names no descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
        dir.Write("door32.sys", Door32("2", c.handle));
        DoorProcess door(Headless(dir));
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
        EXPECT_EQ(door.Errors(),
                  std::string(c.reason) + "quorbel: You need a FOSSIL DRIVER to run this DOOR!\n");
        EXPECT_EQ(door.Output(), "");
    }
}

// A line the door was not given is never a file of its own. Started with standard input
// and output closed, the door took its own signal pipe for a caller on stdio and talked to
// itself until the idle limit; FOSSIL_COM1=fd:3 where nothing was passed as 3 named that
// pipe too, and the door ended at once with exit code 0 and nothing said. Each is refused
// with the reason.
TEST(StandardStreams, ALineTheDoorWasNotGivenIsRefused) {
    const struct {
        const char* line;
        std::vector<int> closed;
        const char* reason;
    } cases[] = {
        {"stdio",
         {0, 1},
         "quorbel: standard input (FOSSIL_COM1) is not a terminal, socket or FIFO\n"},
        {"fd:3",
         {},
         "quorbel: descriptor 3 from FOSSIL_COM1 is the door's own, not a line handed over\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", Config("DOOR.SYS"));
        dir.Write("DOOR.SYS", DoorSys("COM1:"));
        LaunchOptions options = Headless(dir);
        options.unset_env = {"FOSSIL_COM2"};
        options.env = {{"FOSSIL_COM1", c.line}};
        options.closed = c.closed;
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
        EXPECT_EQ(door.Errors(),
                  std::string(c.reason) + "quorbel: You need a FOSSIL DRIVER to run this DOOR!\n");
    }
}

// A regular file named as the caller's line (a sysop's slip) is refused and left as it was.
TEST(StandardStreams, ARegularFileIsNoCallersLine) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    dir.Write("DOOR.SYS", DoorSys("COM1:"));
    const std::string history(1020, '\x42');
    dir.Write("inbound.his", history);
    LaunchOptions options = Headless(dir);
    options.env = {{"FOSSIL_COM1", dir.Path() + "/inbound.his"}};
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
    EXPECT_EQ(door.Errors(), "quorbel: " + dir.Path() +
                                 "/inbound.his (FOSSIL_COM1) is not a terminal, socket or FIFO\n"
                                 "quorbel: You need a FOSSIL DRIVER to run this DOOR!\n");
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/inbound.his"), history);
}

// An empty DOOR.SYS is a local call with no minutes: it ends at once with exit code 0, and
// standard error says why.
TEST(StandardStreams, AnEmptyDoorSysSaysItGaveNoMinutes) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR.SYS"));
    dir.Write("DOOR.SYS", "");
    DoorProcess door(Headless(dir));
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
    EXPECT_EQ(door.Errors(), "quorbel: DOOR.SYS gave the caller no minutes\n");
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/DOOR.SYS"), "");
}

// A drop file that names a local session, with nobody at the sysop's keyboard: the door
// stops at once and says why, as /L and LOCAL do.
TEST(StandardStreams, ALocalSessionFromADropFileNeedsTheSysopsKeyboard) {
    const struct {
        const char* kind;
        const char* file;
        std::string content;
    } cases[] = {
        {"DOOR32.SYS", "door32.sys", Door32("0", "0")},
        {"DOOR.SYS", "DOOR.SYS", DoorSys("COM0:")},
        {"DORINFO.DEF", "DORINFO1.DEF",
         DosLines({"BBS", "SAM", "SYSOP", "COM0", "19200 BAUD,N,8,1", "0", "JOHN", "PUBLIC", "Kiel",
                   "1", "10", "45"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        e2e::TempDir dir;
        dir.Write("quorbel.cfg", Config(c.kind));
        dir.Write(c.file, c.content);
        DoorProcess door(Headless(dir));
        EXPECT_EQ(door.WaitForExit(kTimeoutMs), 1);
        EXPECT_NE(door.Errors().find("names a local session, which needs the sysop's keyboard"),
                  std::string::npos)
            << door.Errors();
        EXPECT_EQ(std::count(door.Errors().begin(), door.Errors().end(), '\n'), 1) << door.Errors();
    }
}

// Connection type 0: the sysop's own local call, no line needed.
TEST(Door32Sys, TypeZeroRunsLocally) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
    dir.Write("DOOR32.SYS", Door32("0", "0"));
    DoorProcess door(OnATerminal(dir));
    ASSERT_TRUE(door.WaitForText(20, kMenuPrompt, kTimeoutMs)) << door.ScreenText();
    EXPECT_EQ(door.RowCp437(25).substr(0, 8), " Node #4") << door.ScreenText();
    EXPECT_EQ(door.RowCp437(25).substr(11, 8), "Jane Doe") << door.ScreenText();
    door.SendKeys("q");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
}

// Emulation 0: plain text. Nothing the door sends before its end is an escape sequence;
// the end always sends the attribute reset.
TEST(Door32Sys, EmulationZeroSendsNoEscape) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
    dir.Write("door32.sys", Door32("2", std::to_string(kHandle), "0"));
    e2e::LineCaller caller;
    LaunchOptions options = Headless(dir);
    caller.HandTo(options, kHandle);
    DoorProcess door(options);
    caller.CloseDoorEnd();
    caller.SetDoor(&door);
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt, kTimeoutMs)) << caller.Received();
    caller.Type("q");
    caller.WaitFor("\x1B[0m", kTimeoutMs);
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0) << door.Errors();
    const std::string& received = caller.Received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received.find('\x1B'), received.size() - 4) << received;
}

// Connection type 1: the handle is a serial line (a pty here). It is run raw and given
// back with the settings the BBS had.
TEST(Door32Sys, ASerialLineGetsItsSettingsBack) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
    dir.Write("door32.sys", Door32("1", std::to_string(kHandle)));
    e2e::LineCaller caller(master);
    LaunchOptions options = Headless(dir);
    options.fds = {{slave, kHandle}};
    DoorProcess door(options);
    caller.SetDoor(&door);
    // The prompt is in colour: its last word stands whole.
    ASSERT_TRUE(caller.WaitFor("lease", kTimeoutMs)) << door.Errors();
    caller.Type("q");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0) << door.Errors();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(e2e::SameTermios(before, after)) << "before: " << e2e::DescribeTermios(before)
                                                 << "\nafter:  " << e2e::DescribeTermios(after);
    EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    close(slave);
}

// A BBS that hands over the door's own terminal as the caller's line (handle 0): that
// terminal is the caller's alone. The sysop's screen stays in memory instead of being drawn
// over the caller's picture, and what is typed there is the caller's.
TEST(Door32Sys, AHandleOnTheSysopsTerminalKeepsTheSysopsScreenOffIt) {
    e2e::TempDir dir;
    dir.Write("quorbel.cfg", Config("DOOR32.SYS"));
    dir.Write("door32.sys", Door32("1", "0"));
    DoorProcess door(OnATerminal(dir));
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "election", kTimeoutMs))
        << door.ScreenText();
    // The menu picture's shades reach the terminal only as the caller's code page 437 bytes,
    // which this UTF-8 terminal cannot show; drawn as the sysop's screen they would stand.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(door.RowCp437(row).find('\xB2'), std::string::npos) << door.ScreenText();
    }
    door.SendKeys("q");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0) << door.ScreenText();
}

}  // namespace
