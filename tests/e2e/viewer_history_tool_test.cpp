// The quorbel-history tool as a sysop runs it: a history file written from its text form,
// printed back in the same form, and bad text refused without touching the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Runs the tool in dir with a shell command line after its name; the exit code.
int RunTool(const e2e::TempDir& dir, const std::string& arguments) {
    std::string command =
        "cd '" + dir.Path() + "' && '" + e2e::HistoryToolBinary() + "' " + arguments;
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the tool left a temporary file (OUT.his.tmpXXXXXX) in dir.
bool TemporaryFileLeft(const e2e::TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
    }
    return false;
}

// Starts `quorbel-history write out.his` in dir, reading the text from a pipe whose write
// end goes to input, and waits until the tool has made its temporary file. The tool's pid,
// or -1 when it could not be started or made no file.
pid_t StartWriteFromPipe(const e2e::TempDir& dir, int& input, const std::string& first_line) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const std::string tool = e2e::HistoryToolBinary();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (chdir(dir.Path().c_str()) != 0) _exit(127);
        execl(tool.c_str(), tool.c_str(), "write", "out.his", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    input = ends[1];
    if (!first_line.empty() && write(input, first_line.data(), first_line.size()) !=
                                   static_cast<ssize_t>(first_line.size())) {
        return -1;
    }
    for (int i = 0; i < 1000 && !TemporaryFileLeft(dir); ++i) usleep(10000);
    return TemporaryFileLeft(dir) ? pid : -1;
}

const std::string kText =
    "# a note\n"
    "0000-00-00 00:00:00 0:0/0.0\n"
    "\n"
    "1997-09-08 09:05:03 2:280/1027.4 secs=125 rcvd=10234 sent=-554 name=\"The |12\\\"Barn\\\"\" "
    "loc=\"L\\x81beck\"\r\n"
    "1997-09-09 23:59:59 1:105/7 name=Solo\n";

TEST(HistoryTool, WritesAFileAndPrintsItBackInTheSameForm) {
    e2e::TempDir dir;
    dir.Write("in.txt", kText);
    ASSERT_EQ(RunTool(dir, "write out.his in.txt"), 0);
    const std::string bytes = e2e::ReadFileBytes(dir.Path() + "/out.his");
    ASSERT_EQ(bytes.size(), 3u * 102);
    EXPECT_EQ(bytes.substr(102, 2), std::string("\xCD\x07", 2));  // 1997 little-endian
    EXPECT_EQ(bytes[102 + 20], 13);                               // the name's length
    EXPECT_EQ(bytes.substr(102 + 52, 6),
              "L\x81"
              "beck");

    ASSERT_EQ(RunTool(dir, "print out.his > printed.txt"), 0);
    const std::string printed = e2e::ReadFileBytes(dir.Path() + "/printed.txt");
    EXPECT_NE(printed.find("1997-09-08 09:05:03 2:280/1027.4 secs=125 rcvd=10234 sent=-554 "
                           "name=\"The |12\\\"Barn\\\"\" loc=\"L\\x81beck\"\n"),
              std::string::npos)
        << printed;
    // Read from standard input, the printed form gives the same file.
    ASSERT_EQ(RunTool(dir, "write again.his < printed.txt"), 0);
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/again.his"), bytes);
}

TEST(HistoryTool, BadLinesAreNamedAndNothingIsWritten) {
    e2e::TempDir dir;
    dir.Write("out.his", "old contents");
    dir.Write("bad.txt", kText + "1997-09-10 10:00 1:1/1\n" + "1997-09-10 10:00:00 1:1/1 x=1\n");
    EXPECT_EQ(RunTool(dir, "write out.his bad.txt 2> errors.txt"), 1);
    const std::string errors = e2e::ReadFileBytes(dir.Path() + "/errors.txt");
    EXPECT_NE(errors.find("bad.txt:6: expected a start time"), std::string::npos) << errors;
    EXPECT_NE(errors.find("bad.txt:7: unknown field"), std::string::npos) << errors;
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/out.his"), "old contents");
    EXPECT_FALSE(TemporaryFileLeft(dir));
}

// The tool streams: records are printed as they arrive, so an endless input is printed
// with bounded memory (here until the reader has what it wants), and standard input works
// as a pipe. A FIFO or a device named as the file is refused at once instead of waiting for
// a writer or reading for ever. `timeout` turns a hang into a failure.
TEST(HistoryTool, PrintStreamsAndRefusesInputsThatMayNeverEnd) {
    e2e::TempDir dir;
    dir.Write("in.txt", kText);
    ASSERT_EQ(RunTool(dir, "write out.his in.txt"), 0);
    ASSERT_EQ(RunTool(dir, "print - < out.his > piped.txt"), 0);
    const std::string piped = e2e::ReadFileBytes(dir.Path() + "/piped.txt");
    EXPECT_NE(piped.find("name=\"Solo\""), std::string::npos) << piped;
    EXPECT_NE(piped.find("# 3 records\n"), std::string::npos) << piped;

    const std::string tool = "timeout 120 '" + e2e::HistoryToolBinary() + "' ";
    const std::string endless =
        "cd '" + dir.Path() + "' && " + tool + "print - < /dev/zero | head -n 5 > head.txt; exit 0";
    ASSERT_EQ(std::system(endless.c_str()), 0);
    const std::string head = e2e::ReadFileBytes(dir.Path() + "/head.txt");
    EXPECT_NE(head.find("0000-00-00 00:00:00 0:0/0.0"), std::string::npos) << head;

    ASSERT_EQ(mkfifo((dir.Path() + "/idle.fifo").c_str(), 0600), 0);
    for (const char* input : {"idle.fifo", "/dev/zero", "."}) {
        SCOPED_TRACE(input);
        const std::string command =
            "cd '" + dir.Path() + "' && " + tool + "print " + input + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        EXPECT_NE(e2e::ReadFileBytes(dir.Path() + "/err.txt").find("is not a regular file"),
                  std::string::npos);
    }
}

// Writing holds one line at a time: an input that never ends a line, or that is no
// history text at all, is given up on early, and a FIFO or a device named as the input is
// refused at once. Nothing is written in any of these cases.
TEST(HistoryTool, WriteGivesUpOnInputThatIsNoHistoryText) {
    e2e::TempDir dir;
    dir.Write("out.his", "old contents");
    ASSERT_EQ(mkfifo((dir.Path() + "/idle.fifo").c_str(), 0600), 0);
    std::string garbage;
    for (int i = 0; i < 5000; ++i) garbage += "not a record\n";
    dir.Write("garbage.txt", garbage);
    const std::string tool = "timeout 120 '" + e2e::HistoryToolBinary() + "' ";
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"write out.his - < /dev/zero", "a line longer than 65536 bytes"},
        {"write out.his idle.fifo", "is not a regular file"},
        {"write out.his /dev/zero", "is not a regular file"},
        {"write out.his garbage.txt", "garbage.txt: 100 bad lines; the rest is not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command =
            "cd '" + dir.Path() + "' && " + tool + c.arguments + " 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string errors = e2e::ReadFileBytes(dir.Path() + "/err.txt");
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_LT(errors.size(), 10000u) << "every bad line reported";
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/out.his"), "old contents");
    }
    EXPECT_FALSE(TemporaryFileLeft(dir));
}

// Ctrl-C while the text is still coming (typed, or from a slow pipe) leaves no temporary
// file behind and the earlier file as it was.
TEST(HistoryTool, AnInterruptedWriteLeavesNothingBehind) {
    e2e::TempDir dir;
    dir.Write("out.his", "old contents");
    int input = -1;
    const pid_t pid = StartWriteFromPipe(dir, input, "1997-09-09 23:59:59 1:105/7 name=Solo\n");
    ASSERT_GT(pid, 0) << "the tool made its temporary file";
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_FALSE(TemporaryFileLeft(dir));
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/out.his"), "old contents");
}

// Started with standard input or output closed, the tool never takes a file of its own for
// it: the temporary file it makes was read as the text to write (out.his replaced by an
// empty history, exit 0), and print's output went nowhere with exit 0. Now each is a read
// or write error, exit 1, and out.his stays as it was.
TEST(HistoryTool, AClosedStandardStreamIsNoneOfItsFiles) {
    e2e::TempDir dir;
    dir.Write("in.txt", kText);
    ASSERT_EQ(RunTool(dir, "write out.his in.txt"), 0);
    const std::string before = e2e::ReadFileBytes(dir.Path() + "/out.his");
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"write out.his <&-", "<stdin>: read error: Bad file descriptor"},
        {"write out.his - <&-", "<stdin>: read error: Bad file descriptor"},
        {"print out.his >&-", "cannot write to standard output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunTool(dir, std::string(c.arguments) + " 2> errors.txt"), 1);
        const std::string errors = e2e::ReadFileBytes(dir.Path() + "/errors.txt");
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/out.his"), before);
        EXPECT_FALSE(TemporaryFileLeft(dir));
    }
}

// --binkd: binkd's 116-byte records from the same kind of text, every record a session,
// printed back with the domain; a short piece at the end is named and left out.
TEST(HistoryTool, BinkdRecordsBothWays) {
    e2e::TempDir dir;
    const std::string text =
        "2026-12-17 08:24:21 2:5020/2.0 secs=75 rcvd=0 sent=4294967295 domain=\"fidonet\" "
        "name=\"Node Beta\" loc=\"Z\\xC3\\xBCrich\"\n"
        "2026-12-17 23:59:59 1:105/7.3 secs=-5 rcvd=1 sent=2 cost=9 domain=\"\" name=\"\" "
        "loc=\"\"\n";
    dir.Write("in.txt", text);
    ASSERT_EQ(RunTool(dir, "write --binkd out.his in.txt"), 0);
    std::string bytes = e2e::ReadFileBytes(dir.Path() + "/out.his");
    ASSERT_EQ(bytes.size(), 2u * 116);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\x00\x9C\x13\x02\x00\x00\x00", 8));
    EXPECT_EQ(bytes.substr(8, 8), std::string("fidonet\0", 8));
    EXPECT_EQ(bytes.substr(24, 8), std::string("\x35\x9C\x23\x6B\x80\x9C\x23\x6B", 8));
    EXPECT_EQ(bytes.substr(32, 10), std::string("Node Beta\0", 10));
    EXPECT_EQ(bytes.substr(108, 4), "\xFF\xFF\xFF\xFF");

    dir.Write("out.his", bytes + "short");
    ASSERT_EQ(RunTool(dir, "print out.his --binkd > printed.txt"), 0);
    const std::string printed = e2e::ReadFileBytes(dir.Path() + "/printed.txt");
    EXPECT_NE(printed.find(text), std::string::npos) << printed;
    EXPECT_NE(printed.find("# 5 bytes at the end (less than one record) are left out\n# 2 records"),
              std::string::npos)
        << printed;

    dir.Write("bad.txt", "2106-02-07 06:28:16 1:1/1\n1970-01-01 00:00:00 1:1/1 name=\"a\\x00b\"\n");
    EXPECT_EQ(RunTool(dir, "--binkd write bad.his bad.txt 2> errors.txt"), 1);
    const std::string errors = e2e::ReadFileBytes(dir.Path() + "/errors.txt");
    EXPECT_NE(errors.find("bad.txt:1: the start must be"), std::string::npos) << errors;
    EXPECT_NE(errors.find("bad.txt:2: name holds a NUL byte"), std::string::npos) << errors;
}

// Any signal that ends the tool while the text is still coming leaves no temporary file.
TEST(HistoryTool, NoSignalThatEndsAWriteLeavesItsTemporaryFile) {
    for (const int signal_number : {SIGQUIT, SIGUSR1, SIGALRM, SIGTERM, SIGRTMIN}) {
        SCOPED_TRACE(signal_number);
        e2e::TempDir dir;
        int input = -1;
        const pid_t pid = StartWriteFromPipe(dir, input, "");
        ASSERT_GT(pid, 0) << "the tool made its temporary file";
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(input);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_FALSE(TemporaryFileLeft(dir));
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/out.his"));
    }
}

// An OUT that is there and is not a regular file (a FIFO, a device, a symbolic link) is
// refused and left as it was; a regular file that is replaced keeps its owner, group and
// mode, so that the mailer's user can still append to it.
TEST(HistoryTool, WriteReplacesOnlyARegularFileAndKeepsItsOwnerAndMode) {
    e2e::TempDir dir;
    dir.Write("in.txt", kText);
    dir.Write("target.his", "not to be touched");
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo.his").c_str(), 0600), 0);
    ASSERT_EQ(symlink("target.his", (dir.Path() + "/link.his").c_str()), 0);
    std::vector<std::pair<std::string, mode_t>> refused = {{"fifo.his", S_IFIFO},
                                                           {"link.his", S_IFLNK}};
    if (mknod((dir.Path() + "/null.his").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        refused.push_back({"null.his", S_IFCHR});  // a device node, made where root may
    }
    for (const auto& [name, type] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunTool(dir, "write " + name + " in.txt 2> err.txt"), 1);
        EXPECT_NE(e2e::ReadFileBytes(dir.Path() + "/err.txt").find("not a regular file"),
                  std::string::npos);
        struct stat after {};
        ASSERT_EQ(lstat((dir.Path() + "/" + name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, type);
    }
    EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/target.his"), "not to be touched");
    EXPECT_FALSE(TemporaryFileLeft(dir));

    // The mode without set-user-ID, set-group-ID and sticky bits: a history file is no
    // program to run as its owner.
    const struct { mode_t before, after; } modes[] = {{0640, 0640}, {06755, 0755}, {01644, 0644}};
    const std::string out = dir.Path() + "/out.his";
    for (const auto& mode : modes) {
        SCOPED_TRACE(testing::Message() << std::oct << mode.before);
        dir.Write("out.his", "old");
        ASSERT_EQ(chmod(out.c_str(), mode.before), 0);
        const bool as_root = geteuid() == 0;
        if (as_root) {
            ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod(out.c_str(), mode.before), 0);  // chown drops set-ID bits
        }
        ASSERT_EQ(RunTool(dir, "write out.his in.txt"), 0);
        struct stat after {};
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode.after);
        if (as_root) {
            EXPECT_EQ(after.st_uid, 65534u);
            EXPECT_EQ(after.st_gid, 65534u);
        }
        EXPECT_EQ(e2e::ReadFileBytes(out).size(), 3u * 102);
    }
}

// File names are the sysop's, but may come from a directory others write to (a shell's
// wildcard): whatever the tool prints about a file, on standard output or in an error,
// shows a name's control bytes (and bytes above 7Eh) as \xHH, as it shows a text's.
TEST(HistoryTool, NoFileNameReachesTheTerminalAsControlBytes) {
    e2e::TempDir dir;
    const std::string evil =
        "evil\x1B]2;owned\x07\x9B"
        "2J";
    dir.Write("in.txt", kText);
    ASSERT_EQ(RunTool(dir, "write '" + evil + ".his' in.txt"), 0);
    dir.Write(evil + ".txt", "1997-09-10 10:00 1:1/1\n");
    dir.Write(evil + ".log", "+ 17 Dec 08:24:22 [1] done (to 1:1/1, OK, S/R: 0/0 (0/0 bytes))\n");
    const std::string e = "'" + evil;
    const std::pair<const char*, std::string> cases[] = {
        {"print", "print " + e + ".his'"},
        {"print a missing file", "print " + e + ".missing'"},
        {"write from bad text", "write out.his " + e + ".txt'"},
        {"write from a missing file", "write " + e + ".his' " + e + ".missing'"},
        {"from-binkd-log",
         "from-binkd-log " + e + ".log' " + e + ".in' " + e + ".out' --year=2026"},
        {"from-binkd-log into no directory",
         "from-binkd-log " + e + ".log' " + e + ".his/x' out.his"},
    };
    for (const auto& [name, arguments] : cases) {
        SCOPED_TRACE(name);
        RunTool(dir, arguments + " > said.txt 2>&1");
        const std::string said = e2e::ReadFileBytes(dir.Path() + "/said.txt");
        EXPECT_NE(said.find("evil\\x1B]2;owned\\x07\\x9B2J"), std::string::npos)
            << testing::PrintToString(said);
        for (const char c : said) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << testing::PrintToString(said);
        }
    }
}

TEST(HistoryTool, UsageAndMissingFilesAreErrors) {
    e2e::TempDir dir;
    EXPECT_EQ(RunTool(dir, "2> /dev/null"), 2);
    EXPECT_EQ(RunTool(dir, "copy a b 2> /dev/null"), 2);
    EXPECT_EQ(RunTool(dir, "print missing.his > /dev/null 2>&1"), 1);
    EXPECT_EQ(RunTool(dir, "write out.his missing.txt 2> /dev/null"), 1);
}

}  // namespace
