// quorbel-history: writes a mailer history file from its text form and prints an existing
// file in that form (see viewer/history_text.h for the form).
//
//   quorbel-history write OUT.his [IN.txt]   (a regular file; standard input without it or for -)
//   quorbel-history print IN.his             (a regular file, or - for standard input)
//
// With --binkd (anywhere on the line) both work on binkd's 116-byte session records instead.
//
//   quorbel-history from-binkd-log LOG IN.his OUT.his [--year=YYYY]
//
// builds binkd's two history files from binkd's text log (YYYY: the year of the log's last
// session, by default this year).
//
// Exit codes: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/history_tool_binkd_log.h"
#include "viewer/binkd_record.h"
#include "viewer/history_record.h"
#include "viewer/history_text.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

int Usage() {
    std::cerr << "usage: quorbel-history write OUT.his [IN.txt]   write a history file from "
                 "text (standard input without IN.txt or for -)\n"
                 "       quorbel-history print IN.his             print a history file as text "
                 "(- for standard input)\n"
                 "       --binkd anywhere on the line: binkd's 116-byte records (its fdinhist and "
                 "fdouthist files)\n"
                 "       quorbel-history from-binkd-log LOG IN.his OUT.his [--year=YYYY]   "
                 "binkd's history files from its log\n";
    return kExitUsage;
}

int Fail(const std::string& message) {
    std::cerr << "quorbel-history: " << message << "\n";
    return kExitBadInput;
}

// The longest line the text form takes (a record line is a few hundred bytes at most; a
// comment may be longer), and how many bad lines are reported before the tool gives up.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr int kMostErrors = 100;

// Opens an input: "-" is standard input; any other name must be a regular file. A FIFO or
// a device (say /dev/zero) is refused: it may never end or never send anything, and opening
// it without O_NONBLOCK could wait for a writer for ever. -1 after reporting why.
int OpenInput(const std::string& path) {
    if (path == "-") return STDIN_FILENO;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail("cannot open " + path + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail(path + " is not a regular file (use - for standard input)");
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads lines of at most kLongestLine bytes from a descriptor, holding no more than that.
class LineReader {
  public:
    enum class Result { kLine, kEnd, kTooLong, kError };
    explicit LineReader(int fd) : fd_(fd) {}

    Result Next(std::string& line) {
        line.clear();
        for (;;) {
            while (at_ < filled_) {
                const char c = buffer_[at_++];
                if (c == '\n') return Result::kLine;
                if (line.size() == kLongestLine) return Result::kTooLong;
                line += c;
            }
            const ssize_t n = read(fd_, buffer_, sizeof buffer_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Result::kError;
            if (n == 0) return line.empty() ? Result::kEnd : Result::kLine;
            at_ = 0;
            filled_ = static_cast<std::size_t>(n);
        }
    }

  private:
    int fd_;
    char buffer_[16384];
    std::size_t at_ = 0, filled_ = 0;
};

// The temporary file while it exists, for a signal that ends the tool meanwhile (Ctrl-C
// while standard input is typed or piped): it removes the file before the tool ends.
char temporary_name[4096];
volatile std::sig_atomic_t temporary_exists = 0;

void RemoveTemporaryAndEnd(int signal_number) {
    if (temporary_exists != 0) unlink(temporary_name);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Every signal whose default action ends the tool; the real-time signals are added where
// they are handled.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// A signal that whoever started the tool ignores (nohup's SIGHUP) stays ignored.
void RemoveTemporaryOn(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
        std::signal(signal_number, RemoveTemporaryAndEnd);
    }
}

void NoteTemporary(const std::string& name) {
    temporary_exists = 0;
    if (name.size() >= sizeof temporary_name) return;
    std::memcpy(temporary_name, name.c_str(), name.size() + 1);
    temporary_exists = 1;
    for (const int signal_number : kEndingSignals) RemoveTemporaryOn(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        RemoveTemporaryOn(signal_number);
    }
}

// The file being written: under a temporary name beside it until Commit renames it into
// place, so that a failure leaves any earlier file as it was. Records leave in blocks, so
// memory stays bounded whatever the input's length.
class OutputFile {
  public:
    // existing: the file being replaced, whose owner, group and mode the new one keeps (a
    // history file the mailer's user writes stays that user's), or nullptr for a new file.
    OutputFile(std::string path, const struct stat* existing)
        : path_(std::move(path)), temp_(path_ + ".tmpXXXXXX") {
        // No signal comes between the file's making and its note.
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        fd_ = mkstemp(temp_.data());
        error_ = fd_ < 0 ? errno : 0;
        if (fd_ >= 0) NoteTemporary(temp_);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd_ < 0) return;
        if (existing != nullptr) {
            if (fchown(fd_, existing->st_uid, existing->st_gid) != 0 ||
                fchmod(fd_, existing->st_mode & 07777) != 0) {
                error_ = errno;
            }
            return;
        }
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    ~OutputFile() {
        if (fd_ >= 0) {
            close(fd_);
            std::remove(temp_.c_str());
        }
        temporary_exists = 0;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Opened() const { return fd_ >= 0; }
    std::string OpenError() const {
        return "cannot create " + temp_ + ": " + std::strerror(error_);
    }

    template <std::size_t kSize>
    void Add(const uint8_t (&record)[kSize]) {
        pending_.insert(pending_.end(), std::begin(record), std::end(record));
        if (pending_.size() >= kBlock) WritePending();
    }

    // 0 once the file is in place, else 1 after saying why (the temporary file removed).
    int Commit() {
        WritePending();
        bool ok = error_ == 0 && fsync(fd_) == 0;
        if (!ok && error_ == 0) error_ = errno;
        if (close(fd_) != 0 && ok) {
            ok = false;
            error_ = errno;
        }
        fd_ = -1;
        if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0) {
            ok = false;
            error_ = errno;
        }
        temporary_exists = 0;
        if (ok) return 0;
        std::remove(temp_.c_str());
        return Fail("cannot write " + path_ + ": " + std::strerror(error_));
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    void WritePending() {
        std::size_t done = 0;
        while (error_ == 0 && done < pending_.size()) {
            const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
    }

    std::string path_, temp_;
    int fd_ = -1;
    int error_ = 0;
    std::vector<uint8_t> pending_;
};

// Only a regular file is replaced: a FIFO, a device or a symbolic link there is not the
// tool's to turn into a file. Empty when path may be written; existing then tells whether
// a file is there (and its owner, group and mode).
std::string ReplaceProblem(const std::string& path, std::optional<struct stat>& existing) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return path + " is not a regular file; it was left as it is";
        existing = st;
        return {};
    }
    if (errno != ENOENT) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

int WriteCommand(const std::string& out_path, const std::string& in_path, bool binkd) {
    const int in = OpenInput(in_path);
    if (in < 0) return kExitBadInput;
    const std::string source = in_path == "-" ? "<stdin>" : in_path;
    std::optional<struct stat> existing;
    if (const std::string problem = ReplaceProblem(out_path, existing); !problem.empty()) {
        if (in != STDIN_FILENO) close(in);
        return Fail(problem);
    }
    OutputFile out(out_path, existing ? &*existing : nullptr);
    if (!out.Opened()) {
        if (in != STDIN_FILENO) close(in);
        return Fail(out.OpenError());
    }
    LineReader reader(in);
    std::string line;
    int errors = 0;
    bool stopped = false;
    for (int number = 1; !stopped; ++number) {
        const LineReader::Result result = reader.Next(line);
        if (result == LineReader::Result::kEnd) break;
        if (result == LineReader::Result::kError) {
            std::cerr << source << ": read error: " << std::strerror(errno) << "\n";
            ++errors;
            break;
        }
        if (result == LineReader::Result::kTooLong) {
            std::cerr << source << ":" << number << ": a line longer than " << kLongestLine
                      << " bytes; this is no history text\n";
            ++errors;
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsHistoryTextComment(line)) continue;
        HistoryRecord record;
        BinkdRecord session;
        std::string error;
        if (!(binkd ? ParseBinkdLine(line, session, error)
                    : ParseHistoryLine(line, record, error))) {
            std::cerr << source << ":" << number << ": " << error << "\n";
            if (++errors == kMostErrors) {
                std::cerr << source << ": " << kMostErrors << " bad lines; the rest is not read\n";
                stopped = true;
            }
            continue;
        }
        if (errors > 0) continue;  // nothing will be written; the rest is only checked
        if (binkd) {
            uint8_t session_bytes[kBinkdRecordSize];
            EncodeBinkdRecord(session, session_bytes);
            out.Add(session_bytes);
            continue;
        }
        uint8_t bytes[kHistoryRecordSize];
        EncodeHistoryRecord(record, bytes);
        out.Add(bytes);
    }
    if (in != STDIN_FILENO) close(in);
    if (errors > 0) return Fail("bad input; " + out_path + " was not written");
    return out.Commit();
}

// Notes a text whose length byte says more than its field holds.
void NoteLongLength(const uint8_t* bytes, std::size_t offset, std::size_t capacity,
                    const char* field, std::size_t number) {
    if (bytes[offset] <= capacity) return;
    std::cout << "# record " << number << ": " << field << " length byte "
              << unsigned{bytes[offset]} << " is above " << capacity << "; shown as " << capacity
              << " bytes\n";
}

// Fills one record from fd; the bytes read (less than a record only at the end of the
// input), or -1 on a read error.
template <std::size_t kSize>
ssize_t ReadRecord(int fd, uint8_t (&bytes)[kSize]) {
    std::size_t got = 0;
    while (got < kSize) {
        const ssize_t count = read(fd, bytes + got, kSize - got);
        if (count == 0) break;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

// Prints binkd's sessions one at a time: every record is a session. The bytes read last
// (less than a record when the input ends inside one), or -1 on a read error.
ssize_t PrintSessions(int fd, std::size_t& count) {
    uint8_t bytes[kBinkdRecordSize];
    ssize_t got = 0;
    while ((got = ReadRecord(fd, bytes)) == static_cast<ssize_t>(kBinkdRecordSize)) {
        std::cout << FormatBinkdLine(DecodeBinkdRecord(bytes)) << "\n";
        ++count;
    }
    return got;
}

// Prints one record at a time as it is read, so that memory stays bounded whatever the
// input's size; the count of records closes the listing.
int PrintCommand(const std::string& path, bool binkd) {
    const int fd = OpenInput(path);
    if (fd < 0) return kExitBadInput;
    std::size_t count = 0;
    ssize_t got = 0;
    if (binkd) {
        std::cout << "# " << path << ": binkd's records of " << kBinkdRecordSize
                  << " bytes, every one a session (start in binkd's local time).\n";
        got = PrintSessions(fd, count);
    } else {
        std::cout << "# " << path << ": records of " << kHistoryRecordSize
                  << " bytes. The first record line is record 0, the file's header, which the "
                     "viewer passes over.\n";
    }
    uint8_t bytes[kHistoryRecordSize];
    while (!binkd && (got = ReadRecord(fd, bytes)) == static_cast<ssize_t>(kHistoryRecordSize)) {
        if (count == 1) std::cout << "# the connections, from record 1\n";
        NoteLongLength(bytes, 20, kSystemNameCapacity, "name", count);
        NoteLongLength(bytes, 51, kLocationCapacity, "loc", count);
        std::cout << FormatHistoryLine(DecodeHistoryRecord(bytes)) << "\n";
        ++count;
    }
    const int error = errno;
    if (fd != STDIN_FILENO) close(fd);
    if (got < 0) return Fail("cannot read " + path + ": " + std::strerror(error));
    if (got > 0) {
        std::cout << "# " << got << " bytes at the end (less than one record) are left out\n";
    }
    std::cout << "# " << count << " records\n";
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write to standard output");
}

// Both files from one reading of the log; neither is written unless both can be.
int FromBinkdLogCommand(const std::string& log_path, const std::string& in_path,
                        const std::string& out_path, int last_year) {
    const int fd = OpenInput(log_path);
    if (fd < 0) return kExitBadInput;
    std::FILE* log = fdopen(fd, "r");
    if (log == nullptr) {
        if (fd != STDIN_FILENO) close(fd);
        return Fail("cannot read " + log_path + ": " + std::strerror(errno));
    }
    const std::vector<LoggedBinkdSession> sessions = ReadBinkdLog(log, last_year);
    const bool read_failed = std::ferror(log) != 0;
    std::fclose(log);
    if (read_failed) return Fail("cannot read " + log_path);
    std::optional<struct stat> existing_in, existing_out;
    for (const auto& [path, existing] :
         {std::pair{&in_path, &existing_in}, std::pair{&out_path, &existing_out}}) {
        if (const std::string problem = ReplaceProblem(*path, *existing); !problem.empty()) {
            return Fail(problem);
        }
    }
    OutputFile inbound(in_path, existing_in ? &*existing_in : nullptr);
    OutputFile outbound(out_path, existing_out ? &*existing_out : nullptr);
    if (!inbound.Opened()) return Fail(inbound.OpenError());
    if (!outbound.Opened()) return Fail(outbound.OpenError());
    std::size_t inbound_count = 0;
    for (const LoggedBinkdSession& session : sessions) {
        uint8_t bytes[kBinkdRecordSize];
        EncodeBinkdRecord(session.record, bytes);
        (session.outbound ? outbound : inbound).Add(bytes);
        if (!session.outbound) ++inbound_count;
    }
    if (inbound.Commit() != 0 || outbound.Commit() != 0) return kExitBadInput;
    std::cout << in_path << ": " << inbound_count << " inbound sessions; " << out_path << ": "
              << sessions.size() - inbound_count << " outbound sessions\n";
    return 0;
}

int ThisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "quorbel-history " << QUORBEL_VERSION << "\n";
        return 0;
    }
    std::vector<std::string> args;
    bool binkd = false;
    int year = ThisYear();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--year=", 0) == 0) {
            char* end = nullptr;
            const long value = std::strtol(arg.c_str() + 7, &end, 10);
            if (*end != '\0' || value < 1970 || value > 2106) return Usage();
            year = static_cast<int>(value);
        } else if (arg == "--binkd") {
            binkd = true;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "write" && (args.size() == 2 || args.size() == 3)) {
        return WriteCommand(args[1], args.size() == 3 ? args[2] : "-", binkd);
    }
    if (command == "print" && args.size() == 2) return PrintCommand(args[1], binkd);
    if (command == "from-binkd-log" && args.size() == 4) {
        return FromBinkdLogCommand(args[1], args[2], args[3], year);
    }
    return Usage();
}
