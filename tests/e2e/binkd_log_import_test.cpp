// `quorbel-history from-binkd-log` on synthetic logs in binkd's own line format (as the
// real nodes of binkd_history_test write it: "+ 18 Dec 04:44:08 [11900] done (to
// 2:5020/200@fidonet, OK, S/R: 1/0 (1234/0 bytes))"), each built to hold one way a real log
// goes wrong: port scans, failed calls, reused process numbers, month and year ends, crash
// padding, 64-bit byte counts; and the pair of files on a full disk, under a signal, or
// named twice. The files written are read back with `--binkd print`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct ToolRun {
    int exit_code = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out, err;
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> env;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool ignore_file_size_signal = false;
};

// The tool in dir with these arguments, its standard output and error kept.
ToolRun RunTool(const e2e::TempDir& dir, const std::vector<std::string>& args,
                const RunOptions& options = {}) {
    const std::string tool = e2e::HistoryToolBinary();
    const std::string out = dir.Path() + "/tool-stdout", err = dir.Path() + "/tool-stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0 || freopen(out.c_str(), "w", stdout) == nullptr ||
            freopen(err.c_str(), "w", stderr) == nullptr) {
            _exit(127);
        }
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        const rlimit limit{options.file_size_limit, options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, options.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun run;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = e2e::ReadFileBytes(out);
    run.err = e2e::ReadFileBytes(err);
    return run;
}

// The log written to binkd.log in dir and imported into in.his and out.his, its year 2026.
ToolRun Import(const e2e::TempDir& dir, const std::string& log) {
    dir.Write("binkd.log", log);
    return RunTool(dir, {"from-binkd-log", "binkd.log", "in.his", "out.his", "--year=2026"});
}

// One line of binkd's log; mark is binkd's level sign (' ', '+', '-', '?', '!').
std::string Line(const std::string& when, unsigned pid, const std::string& text, char mark = ' ') {
    return std::string(1, mark) + " " + when + " [" + std::to_string(pid) + "] " + text + "\n";
}

struct Session {
    unsigned pid;
    std::string start, done;  // "17 Dec 08:24:21"
    bool outbound;
    std::string address;  // "2:5020/2"
    std::string sysname, location;
    std::string bytes = "1234/0";  // sent/received as the done line gives them
};

// A session's lines as binkd logs them at loglevel 4, up to the done line's, and from it.
std::string Started(const Session& s) {
    std::string log;
    if (s.outbound) {
        log += Line(s.start, s.pid, "call to " + s.address + "@fidonet", '+');
        log += Line(s.start, s.pid, "trying 192.0.2.2 [192.0.2.2]:24554...");
        log += Line(s.start, s.pid, "outgoing session with 192.0.2.2:24554", '+');
    } else {
        log += Line(s.start, s.pid, "binkp init done, socket # is 5");
        log += Line(s.start, s.pid, "incoming session with 192.0.2.2", '+');
    }
    log += Line(s.start, s.pid, "rcvd msg NUL SYS " + s.sysname);
    log += Line(s.start, s.pid, "SYS " + s.sysname, '-');
    log += Line(s.start, s.pid, "LOC " + s.location, '-');
    return log;
}
std::string Ended(const Session& s) {
    return Line(s.done, s.pid,
                std::string("done (") + (s.outbound ? "to " : "from ") + s.address +
                    "@fidonet, OK, S/R: 1/0 (" + s.bytes + " bytes))",
                '+') +
           Line(s.done, s.pid, "session closed, quitting...");
}
std::string Logged(const Session& s) {
    return Started(s) + Ended(s);
}

// A port scan on binkd's port: a connection that says nothing and is dropped.
std::string PortScan(unsigned server, unsigned pid, const std::string& when) {
    return Line(when, server, "incoming from 192.0.2.66 (40000)", '-') +
           Line(when, server, "started server #1, id=" + std::to_string(pid)) +
           Line(when, pid, "incoming session with 192.0.2.66", '+') +
           Line(when, pid, "done (?, failed, S/R: 0/0 (0/0 bytes))", '+') +
           Line(when, server, "rc(" + std::to_string(pid) + ")=0");
}

// A call whose remote does not answer: no done line. With the client manager's line that
// the calling process ended, or without (a log at loglevel 3 has none).
std::string FailedCall(unsigned pid, const std::string& when, bool with_end) {
    return Line(when, pid, "call to 2:5020/9@fidonet", '+') +
           Line(when, pid, "trying 192.0.2.9 [192.0.2.9]:24554...") +
           Line(when, pid, "connection to 2:5020/9@fidonet failed: Connection refused", '?') +
           (with_end ? Line(when, 100, "rc(" + std::to_string(pid) + ")=0") : "");
}

// The records of a binkd history file, as `--binkd print` shows them (no comments).
std::string Records(const e2e::TempDir& dir, const std::string& file) {
    const ToolRun run = RunTool(dir, {"--binkd", "print", file});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::istringstream lines(run.out);
    std::string kept, line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') kept += line + "\n";
    }
    return kept;
}

const Session kBeta{9234,       "17 Dec 08:24:21", "17 Dec 08:24:22", true,
                    "2:5020/2", "Node Beta",       "Betatown"};
const std::string kBetaRecord =
    "2026-12-17 08:24:21 2:5020/2.0 secs=1 rcvd=0 sent=1234 domain=\"fidonet\" "
    "name=\"Node Beta\" loc=\"Betatown\"\n";

// Every process's session ends at its done line, whatever that line says, or where the
// same process number starts a new session; how many opened sessions never ended is no
// limit. What is not written is counted on standard error.
TEST(BinkdLogImport, ASessionEndsAtItsDoneLineOrWhereItsProcessStartsAnother) {
    std::string scans, calls, calls_without_end;
    for (unsigned n = 0; n < 4096; ++n) scans += PortScan(100, 1000 + n, "17 Dec 08:00:00");
    for (unsigned n = 0; n < 5000; ++n) {
        calls += FailedCall(1000 + n, "17 Dec 08:00:00", true);
        calls_without_end += FailedCall(1000 + n, "17 Dec 08:00:00", false);
    }
    // A remote that names itself and is dropped before it shows who it is; binkd later
    // gives the same process number to a call whose remote sends no SYS or LOC.
    const std::string impostor =
        Line("17 Dec 08:00:00", 9234, "incoming session with 192.0.2.66", '+') +
        Line("17 Dec 08:00:00", 9234, "SYS Evil Impostor BBS", '-') +
        Line("17 Dec 08:00:00", 9234, "LOC Nowhere", '-');
    const std::string quiet_beta = Line(kBeta.start, 9234, "call to 2:5020/2@fidonet", '+') +
                                   Line(kBeta.done, 9234,
                                        "done (to 2:5020/2@fidonet, OK, S/R: 1/0 (1234/0 "
                                        "bytes))",
                                        '+');
    const std::string quiet_beta_record =
        "2026-12-17 08:24:21 2:5020/2.0 secs=1 rcvd=0 sent=1234 domain=\"fidonet\" name=\"\" "
        "loc=\"\"\n";
    const struct {
        const char* name;
        std::string log, written, said;
    } cases[] = {
        {"4,096 port scans", scans + Logged(kBeta), kBetaRecord, "4096 sessions named no remote"},
        {"5,000 failed calls", calls + Logged(kBeta), kBetaRecord,
         "5000 sessions with no \"done\" line"},
        {"5,000 failed calls, no line says they ended", calls_without_end + Logged(kBeta),
         kBetaRecord, "given up"},
        {"a reused process number after a dropped remote", impostor + quiet_beta, quiet_beta_record,
         "1 session with no \"done\" line"},
        {"a reused process number after a failed session",
         impostor + Line("17 Dec 08:00:01", 9234, "done (?, failed, S/R: 0/0 (0/0 bytes))", '+') +
             quiet_beta,
         quiet_beta_record, "1 session named no remote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const ToolRun run = Import(dir, c.log);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(Records(dir, "out.his"), c.written);
        EXPECT_EQ(Records(dir, "in.his"), "");
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

// The log names no year. A year has passed where a done line is dated earlier than the one
// before it (by more than a clock set back at the end of summer time); a session's start
// is in its done line's year unless it lies after the done, over new year's eve.
TEST(BinkdLogImport, YearsAreCountedOnTheDoneLines) {
    const Session december{
        100, "30 Dec 12:00:00", "30 Dec 12:00:10", false, "1:105/7", "December", "Past"};
    // Two sessions over a month's end: the later one is done first.
    const Session january{200,   "31 Jan 23:59:50", "01 Feb 00:00:05", true, "2:5020/1", "January",
                          "Here"};
    const Session february{
        201, "01 Feb 00:00:01", "01 Feb 00:00:03", false, "2:5020/3", "February", "Here"};
    const Session new_year{
        300, "31 Dec 23:59:50", "01 Jan 00:00:10", true, "2:5020/4", "New Year", "Here"};
    // Summer time ends at 03:00: the clock goes back an hour between two sessions.
    const Session summer{400,   "25 Oct 02:50:00", "25 Oct 02:55:00", true, "2:5020/5", "Summer",
                         "Here"};
    const Session winter{401,   "25 Oct 02:05:00", "25 Oct 02:10:00", true, "2:5020/6", "Winter",
                         "Here"};
    auto record = [](const std::string& date, const std::string& address, int secs,
                     const std::string& name) {
        return date + " " + address + ".0 secs=" + std::to_string(secs) +
               " rcvd=0 sent=1234 domain=\"fidonet\" name=\"" + name + "\" loc=\"" +
               (name == "December" ? "Past" : "Here") + "\"\n";
    };
    const struct {
        const char* name;
        std::string log, in, out;
    } cases[] = {
        {"two sessions over a month's end",
         Logged(december) + Started(january) + Logged(february) + Ended(january),
         record("2025-12-30 12:00:00", "1:105/7", 10, "December") +
             record("2026-02-01 00:00:01", "2:5020/3", 2, "February"),
         record("2026-01-31 23:59:50", "2:5020/1", 15, "January")},
        {"a session over new year's eve", Logged(december) + Logged(new_year),
         record("2025-12-30 12:00:00", "1:105/7", 10, "December"),
         record("2025-12-31 23:59:50", "2:5020/4", 20, "New Year")},
        {"a clock set back an hour", Logged(december) + Logged(summer) + Logged(winter),
         record("2025-12-30 12:00:00", "1:105/7", 10, "December"),
         record("2026-10-25 02:50:00", "2:5020/5", 300, "Summer") +
             record("2026-10-25 02:05:00", "2:5020/6", 300, "Winter")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const ToolRun run = Import(dir, c.log);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(Records(dir, "in.his"), c.in);
        EXPECT_EQ(Records(dir, "out.his"), c.out);
    }
}

// Without --year the last session is this year's, unless its date is still to come this
// year: then it was last year's; a day's grace is left for a log kept in a zone ahead. The
// clock is set with libfaketime to 2 January 2027, 12:00.
TEST(BinkdLogImport, ALogWithoutAYearIsNeverDatedInTheFuture) {
    if (!std::filesystem::exists(kFakeTimeLibrary)) GTEST_SKIP() << "libfaketime is missing";
    const char* asan = std::getenv("ASAN_OPTIONS");
    RunOptions options;
    options.env = {{"LD_PRELOAD", kFakeTimeLibrary},
                   {"FAKETIME", "@2027-01-02 12:00:00"},
                   {"TZ", "UTC0"},
                   {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    const Session december{
        100, "30 Dec 12:00:00", "30 Dec 12:00:10", false, "1:105/7", "December", "Past"};
    const Session january{101,  "02 Jan 11:00:00", "02 Jan 11:00:10", false, "1:105/8", "January",
                          "Now"};
    // binkd's clock in a zone eight hours ahead of the tool's.
    const Session ahead{102,   "02 Jan 20:00:00", "02 Jan 20:00:10", false, "1:105/9", "Ahead",
                        "East"};
    const struct {
        const char* name;
        std::string log, in;
    } cases[] = {
        {"the last session on 30 December", Logged(december),
         "2026-12-30 12:00:00 1:105/7.0 secs=10 rcvd=0 sent=1234 domain=\"fidonet\" "
         "name=\"December\" loc=\"Past\"\n"},
        {"the last session an hour ago", Logged(december) + Logged(january),
         "2026-12-30 12:00:00 1:105/7.0 secs=10 rcvd=0 sent=1234 domain=\"fidonet\" "
         "name=\"December\" loc=\"Past\"\n"
         "2027-01-02 11:00:00 1:105/8.0 secs=10 rcvd=0 sent=1234 domain=\"fidonet\" "
         "name=\"January\" loc=\"Now\"\n"},
        {"the last session in a zone ahead", Logged(ahead),
         "2027-01-02 20:00:00 1:105/9.0 secs=10 rcvd=0 sent=1234 domain=\"fidonet\" "
         "name=\"Ahead\" loc=\"East\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        dir.Write("binkd.log", c.log);
        const ToolRun run =
            RunTool(dir, {"from-binkd-log", "binkd.log", "in.his", "out.his"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(Records(dir, "in.his"), c.in);
    }
}

// binkd writes no NUL, but a crash can leave a run of them where the log's end was, and
// the next line follows them; a line is what lies between its line ends, NULs and all.
// binkd counts bytes in 64 bits; a record holds 32: a larger count is written as the
// largest, and said.
TEST(BinkdLogImport, NulBytesAndLargeCountsLoseNoSession) {
    const std::string nuls("\0\0\0\0", 4);
    const Session big{
        9234,       "17 Dec 08:24:21", "17 Dec 08:24:22", true,
        "2:5020/2", "Node Beta",       "Betatown",        "4294967296/99999999999999999999999"};
    const struct {
        const char* name;
        std::string log, written, said;
    } cases[] = {
        {"a NUL in the line before the done line",
         [] {
             std::string log = Logged(kBeta);
             const std::size_t done = log.find("+ 17 Dec 08:24:22");
             return log.insert(
                 done, Line("17 Dec 08:24:22", 9234, "rcvd msg EOB " + std::string("\0\0x", 3)));
         }(),
         kBetaRecord, ""},
        {"NULs where a crash cut the log, then the session",
         Line("17 Dec 08:00:00", 1, "cut off by the crash").substr(0, 30) + nuls +
             Line(kBeta.start, 9234, "call to 2:5020/2@fidonet", '+') +
             Line(kBeta.start, 9234, "SYS Node Beta", '-') + Ended(kBeta),
         "2026-12-17 08:24:21 2:5020/2.0 secs=1 rcvd=0 sent=1234 domain=\"fidonet\" "
         "name=\"Node Beta\" loc=\"\"\n",
         ""},
        {"byte counts above 32 bits", Logged(big),
         "2026-12-17 08:24:21 2:5020/2.0 secs=1 rcvd=4294967295 sent=4294967295 "
         "domain=\"fidonet\" name=\"Node Beta\" loc=\"Betatown\"\n",
         "2 byte counts above 4294967295 written as 4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const ToolRun run = Import(dir, c.log);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(Records(dir, "out.his"), c.written);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

// Whether the tool left a temporary file (NAME.tmpXXXXXX) in dir.
bool TemporaryFileLeft(const e2e::TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
    }
    return false;
}

// Neither file is replaced unless both can be. The disk fills up (a file size limit: the
// outbound file outgrows it, the inbound one does not), with the signal that brings
// ignored, so that the write fails, or not, so that the signal ends the tool while both
// temporary files are there: either way both earlier files stay as they were, and no
// temporary file is left.
TEST(BinkdLogImport, AFullDiskOrASignalWritesNeitherFile) {
    std::string log =
        Logged({1, "17 Dec 07:00:00", "17 Dec 07:00:01", false, "1:105/7", "In", "Bound"});
    for (unsigned n = 0; n < 1000; ++n) {
        log +=
            Logged({2 + n, "17 Dec 08:00:00", "17 Dec 08:00:01", true, "2:5020/2", "Out", "Bound"});
    }
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ ends the tool");
        e2e::TempDir dir;
        dir.Write("binkd.log", log);
        dir.Write("in.his", "old inbound");
        dir.Write("out.his", "old outbound");
        RunOptions options;
        options.file_size_limit = 32 * 1024;  // the outbound file takes 116,000 bytes
        options.ignore_file_size_signal = ignored;
        const ToolRun run =
            RunTool(dir, {"from-binkd-log", "binkd.log", "in.his", "out.his"}, options);
        if (ignored) {
            EXPECT_EQ(run.exit_code, 1) << run.err;
            EXPECT_NE(run.err.find("out.his"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.signal, SIGXFSZ) << run.exit_code << run.err;
        }
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/in.his"), "old inbound");
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/out.his"), "old outbound");
        EXPECT_FALSE(TemporaryFileLeft(dir));
    }
}

// IN and OUT must be two files, and neither the log: named alike, or the same file by
// another name (a hard link, a directory's symbolic link), the tool refuses and writes
// nothing.
TEST(BinkdLogImport, InAndOutMustBeTwoFilesAndNeitherTheLog) {
    const std::string log = Logged(kBeta) + Logged({9235, "17 Dec 09:00:00", "17 Dec 09:00:01",
                                                    false, "1:105/7", "In", "Bound"});
    const struct {
        const char* name;
        std::vector<std::string> files;  // IN, OUT
    } cases[] = {
        {"the same name", {"same.his", "same.his"}},
        {"the same name spelled otherwise", {"same.his", "./sub/../same.his"}},
        {"a hard link", {"old.his", "linked.his"}},
        {"through a directory's symbolic link", {"sub/x.his", "sublink/x.his"}},
        {"IN is the log", {"binkd.log", "out.his"}},
        {"OUT is the log by a hard link", {"in.his", "log-link"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        dir.Write("binkd.log", log);
        dir.Write("old.his", "old");
        dir.Write("sub/keep", "");
        ASSERT_EQ(link((dir.Path() + "/old.his").c_str(), (dir.Path() + "/linked.his").c_str()), 0);
        ASSERT_EQ(link((dir.Path() + "/binkd.log").c_str(), (dir.Path() + "/log-link").c_str()), 0);
        ASSERT_EQ(symlink("sub", (dir.Path() + "/sublink").c_str()), 0);
        const ToolRun run =
            RunTool(dir, {"from-binkd-log", "binkd.log", c.files[0], c.files[1], "--year=2026"});
        EXPECT_EQ(run.exit_code, 1) << run.out;
        EXPECT_NE(run.err.find("the same file"), std::string::npos) << run.err;
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/binkd.log"), log);
        EXPECT_EQ(e2e::ReadFileBytes(dir.Path() + "/old.his"), "old");
        for (const char* made : {"same.his", "sub/x.his", "in.his", "out.his"}) {
            EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/" + made)) << made;
        }
        EXPECT_FALSE(TemporaryFileLeft(dir));
    }
}

}  // namespace
