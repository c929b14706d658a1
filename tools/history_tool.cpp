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
// done line, by default this year, or last year when that date is still to come); what the
// log held that is not written is counted on standard error.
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

#include "platform/pc/standard_descriptors.h"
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

// A file name as the tool prints it: a name may come from a directory others write to (a
// shell's wildcard), so its control bytes and bytes above 7Eh are shown as \xHH (and a
// backslash as \\), as a text's are, and never reach the terminal as they are.
std::string Shown(std::string_view name) {
    return EscapedText(name);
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
        Fail("cannot open " + Shown(path) + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail(Shown(path) + " is not a regular file (use - for standard input)");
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

// The temporary files while they exist (from-binkd-log writes two at once), for a signal
// that ends the tool meanwhile (Ctrl-C while standard input is typed or piped, a full
// disk's SIGXFSZ): it removes them before the tool ends.
constexpr int kMostTemporaries = 2;
char temporary_names[kMostTemporaries][4096];
volatile std::sig_atomic_t temporary_exists[kMostTemporaries] = {};

void RemoveTemporariesAndEnd(int signal_number) {
    for (int i = 0; i < kMostTemporaries; ++i) {
        if (temporary_exists[i] != 0) unlink(temporary_names[i]);
    }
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
void RemoveTemporariesOn(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
        std::signal(signal_number, RemoveTemporariesAndEnd);
    }
}

// Notes a temporary file; its place among the notes, or -1 when it cannot be noted (a name
// longer than a path can be, or no place left).
int NoteTemporary(const std::string& name) {
    for (int i = 0; i < kMostTemporaries; ++i) {
        if (temporary_exists[i] != 0) continue;
        if (name.size() >= sizeof temporary_names[i]) return -1;
        std::memcpy(temporary_names[i], name.c_str(), name.size() + 1);
        temporary_exists[i] = 1;
        for (const int signal_number : kEndingSignals) RemoveTemporariesOn(signal_number);
        for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
            RemoveTemporariesOn(signal_number);
        }
        return i;
    }
    return -1;
}

// The file being written: under a temporary name beside it until Replace renames it into
// place, so that a failure leaves any earlier file as it was. Records leave in blocks, so
// memory stays bounded whatever the input's length.
class OutputFile {
  public:
    // existing: the file being replaced, whose owner, group and mode the new one keeps (a
    // history file the mailer's user writes stays that user's), or nullptr for a new file.
    // The set-user-ID, set-group-ID and sticky bits are not kept: a history file is no
    // program to run as its owner.
    OutputFile(std::string path, const struct stat* existing)
        : path_(std::move(path)), temp_(path_ + ".tmpXXXXXX") {
        // No signal comes between the file's making and its note.
        sigset_t all, before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        fd_ = mkstemp(temp_.data());
        error_ = fd_ < 0 ? errno : 0;
        made_ = fd_ >= 0;
        if (fd_ >= 0) note_ = NoteTemporary(temp_);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd_ < 0) return;
        if (existing != nullptr) {
            if (fchown(fd_, existing->st_uid, existing->st_gid) != 0 ||
                fchmod(fd_, existing->st_mode & 0777) != 0) {
                error_ = errno;
            }
            return;
        }
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    ~OutputFile() {
        if (fd_ >= 0) close(fd_);
        if (made_ && !replaced_) std::remove(temp_.c_str());
        Forget();
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Opened() const { return fd_ >= 0; }
    std::string OpenError() const {
        return "cannot create " + Shown(temp_) + ": " + std::strerror(error_);
    }
    // Why the file could not be written, once Flush has said it could not.
    std::string WriteError() const {
        return "cannot write " + Shown(path_) + ": " + std::strerror(error_);
    }

    template <std::size_t kSize>
    void Add(const uint8_t (&record)[kSize]) {
        pending_.insert(pending_.end(), std::begin(record), std::end(record));
        if (pending_.size() >= kBlock) WritePending();
    }

    // Goes over the records written so far, a block at a time: revise changes a record in
    // place, or returns false to leave it out. The records kept; the file keeps only them.
    template <std::size_t kSize, typename Revise>
    std::size_t ReviseRecords(Revise revise) {
        WritePending();
        std::vector<uint8_t> block((kBlock / kSize) * kSize);
        off_t read_at = 0, write_at = 0;
        std::size_t kept = 0;
        while (error_ == 0) {
            const ssize_t got = pread(fd_, block.data(), block.size(), read_at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error_ = errno;
            if (got <= 0) break;
            read_at += got;
            std::size_t out = 0;
            for (std::size_t at = 0; at + kSize <= static_cast<std::size_t>(got); at += kSize) {
                uint8_t record[kSize];
                std::memcpy(record, block.data() + at, kSize);
                if (!revise(record)) continue;
                std::memcpy(block.data() + out, record, kSize);
                out += kSize;
                ++kept;
            }
            if (!WriteAt(block.data(), out, write_at)) break;
            write_at += static_cast<off_t>(out);
        }
        if (error_ == 0 && write_at < read_at && ftruncate(fd_, write_at) != 0) error_ = errno;
        return kept;
    }

    // Writes what is still held and flushes the file to the disk; false when the file
    // could not be written (WriteError says why). Nothing is renamed yet.
    bool Flush() {
        WritePending();
        if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
        if (close(fd_) != 0 && error_ == 0) error_ = errno;
        fd_ = -1;
        return error_ == 0;
    }

    // Renames the flushed file into place; false when it could not be (WriteError).
    bool Replace() {
        if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
            error_ = errno;
            return false;
        }
        replaced_ = true;
        Forget();
        return true;
    }

    // 0 once the file is in place, else 1 after saying why (the temporary file removed).
    int Commit() {
        if (!Flush() || !Replace()) return Fail(WriteError());
        return 0;
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    void Forget() {
        if (note_ >= 0) temporary_exists[note_] = 0;
        note_ = -1;
    }

    bool WriteAt(const uint8_t* bytes, std::size_t size, off_t at) {
        std::size_t done = 0;
        while (error_ == 0 && done < size) {
            const ssize_t n = pwrite(fd_, bytes + done, size - done, at + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return error_ == 0;
    }

    void WritePending() {
        if (WriteAt(pending_.data(), pending_.size(), written_)) {
            written_ += static_cast<off_t>(pending_.size());
        }
        pending_.clear();
    }

    std::string path_, temp_;
    int fd_ = -1;
    int error_ = 0;
    int note_ = -1;
    bool made_ = false, replaced_ = false;
    off_t written_ = 0;
    std::vector<uint8_t> pending_;
};

// Only a regular file is replaced: a FIFO, a device or a symbolic link there is not the
// tool's to turn into a file. Empty when path may be written; existing then tells whether
// a file is there (and its owner, group and mode).
std::string ReplaceProblem(const std::string& path, std::optional<struct stat>& existing) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return Shown(path) + " is not a regular file; it was left as it is";
        }
        existing = st;
        return {};
    }
    if (errno != ENOENT) return "cannot write " + Shown(path) + ": " + std::strerror(errno);
    return {};
}

int WriteCommand(const std::string& out_path, const std::string& in_path, bool binkd) {
    const int in = OpenInput(in_path);
    if (in < 0) return kExitBadInput;
    const std::string source = in_path == "-" ? "<stdin>" : Shown(in_path);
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
    if (errors > 0) return Fail("bad input; " + Shown(out_path) + " was not written");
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
        std::cout << "# " << Shown(path) << ": binkd's records of " << kBinkdRecordSize
                  << " bytes, every one a session (start in binkd's local time).\n";
        got = PrintSessions(fd, count);
    } else {
        std::cout << "# " << Shown(path) << ": records of " << kHistoryRecordSize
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
    if (got < 0) return Fail("cannot read " + Shown(path) + ": " + std::strerror(error));
    if (got > 0) {
        std::cout << "# " << got << " bytes at the end (less than one record) are left out\n";
    }
    std::cout << "# " << count << " records\n";
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write to standard output");
}

// Where a file that may not be there yet would be: its directory's real path and its name.
std::string Location(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    char* real = realpath(directory.c_str(), nullptr);
    if (real == nullptr) return path;  // writing there fails and says why
    std::string where = std::string(real) + "/" + path.substr(slash + 1);
    std::free(real);
    return where;
}

// Whether two names are one file: the same file when both are there (a hard link, a
// symbolic link), else the same place.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return Location(a) == Location(b);
}

// What the log held that is not written, one line each on standard error.
void SayWhatWasPassedOver(const std::string& log, const BinkdLogCounts& c, std::size_t undated) {
    const std::string prefix = "quorbel-history: " + log + ": ";
    auto say = [&](std::size_t count, const std::string& one, const std::string& many,
                   const std::string& rest) {
        if (count == 0) return;
        std::cerr << prefix << count << " " << (count == 1 ? one : many) << rest << "\n";
    };
    say(c.no_remote, "session", "sessions",
        " named no remote (\"done (?, ...)\": port scans, refused calls; binkd records them in "
        "neither file)");
    say(c.unfinished, "session", "sessions",
        " with no \"done\" line (failed calls, or cut off where the log ends): not written");
    say(c.given_up, "open session", "open sessions",
        " given up, the longest quiet first, to hold no more than " +
            std::to_string(BinkdLogReader::kMostOpen) +
            " at once (a done line of theirs that comes later is written without name, "
            "location and start)");
    say(c.bad_done, "\"done\" line", "\"done\" lines", " in no form known: not written");
    say(c.clamped, "byte count", "byte counts",
        " above 4294967295 written as 4294967295, the most a record holds");
    say(undated, "session", "sessions",
        " dated on a day its counted year does not have, or outside 1970 to 2106: not "
        "written (--year=YYYY names the last session's year)");
    say(c.long_lines, "line", "lines",
        " longer than " + std::to_string(BinkdLogReader::kLongestLine) +
            " bytes, binkd writes none so long: passed over");
    say(c.other_lines, "line", "lines", " not in binkd's form: passed over");
}

// Both files from one reading of the log; neither is replaced unless both are written and
// flushed. Records are written as the log is read, so memory stays small whatever the
// log's length; their stamps are written once the years are counted.
int FromBinkdLogCommand(const std::string& log_path, const std::string& in_path,
                        const std::string& out_path, std::optional<int> last_year) {
    const std::string shown_in = Shown(in_path), shown_out = Shown(out_path);
    if (SameFile(in_path, out_path)) {
        return Fail(shown_in + " and " + shown_out + " are the same file; nothing was written");
    }
    for (const std::string* path : {&in_path, &out_path}) {
        if (log_path != "-" && SameFile(log_path, *path)) {
            return Fail(Shown(log_path) + " and " + Shown(*path) +
                        " are the same file; nothing was written");
        }
    }
    std::optional<struct stat> existing_in, existing_out;
    for (const auto& [path, existing] :
         {std::pair{&in_path, &existing_in}, std::pair{&out_path, &existing_out}}) {
        if (const std::string problem = ReplaceProblem(*path, *existing); !problem.empty()) {
            return Fail(problem);
        }
    }
    const int fd = OpenInput(log_path);
    if (fd < 0) return kExitBadInput;
    OutputFile inbound(in_path, existing_in ? &*existing_in : nullptr);
    OutputFile outbound(out_path, existing_out ? &*existing_out : nullptr);
    for (const OutputFile* file : {&inbound, &outbound}) {
        if (!file->Opened()) {
            if (fd != STDIN_FILENO) close(fd);
            return Fail(file->OpenError());
        }
    }
    std::vector<SessionTimes> times;
    BinkdLogReader reader([&](const LoggedBinkdSession& session) {
        uint8_t bytes[kBinkdRecordSize];
        EncodeBinkdRecord(session.record, bytes);
        (session.outbound ? outbound : inbound).Add(bytes);
        times.push_back({session.start, session.end, 0, session.outbound});
    });
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            if (fd != STDIN_FILENO) close(fd);
            return Fail("cannot read " + Shown(log_path) + ": " + std::strerror(error));
        }
        if (n == 0) break;
        reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (fd != STDIN_FILENO) close(fd);
    reader.Finish();

    if (!times.empty()) {
        CountYears(times,
                   last_year ? *last_year : LastLoggedYear(times.back().end, std::time(nullptr)));
    }
    // Each file's records are its sessions in the log's order.
    std::size_t undated = 0, counts[2] = {};
    for (const bool outbound_file : {false, true}) {
        std::size_t next = 0;
        auto stamp = [&](uint8_t(&bytes)[kBinkdRecordSize]) {
            while (next < times.size() && times[next].outbound != outbound_file) ++next;
            if (next == times.size()) return false;
            BinkdRecord record = DecodeBinkdRecord(bytes);
            if (!SessionStamps(times[next++], record.SessionStart, record.SessionEnd)) {
                ++undated;
                return false;
            }
            EncodeBinkdRecord(record, bytes);
            return true;
        };
        OutputFile& file = outbound_file ? outbound : inbound;
        counts[outbound_file ? 1 : 0] = file.ReviseRecords<kBinkdRecordSize>(stamp);
    }
    SayWhatWasPassedOver(Shown(log_path), reader.Counts(), undated);
    for (OutputFile* file : {&inbound, &outbound}) {
        if (!file->Flush()) return Fail(file->WriteError() + "; neither file was written");
    }
    if (!inbound.Replace()) return Fail(inbound.WriteError() + "; neither file was written");
    if (!outbound.Replace()) {
        return Fail(outbound.WriteError() + "; " + shown_in + " was written, " + shown_out +
                    " was not");
    }
    std::cout << shown_in << ": " << counts[0] << " inbound sessions; " << shown_out << ": "
              << counts[1] << " outbound sessions\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardDescriptors();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "quorbel-history " << QUORBEL_VERSION << "\n";
        return 0;
    }
    std::vector<std::string> args;
    bool binkd = false;
    std::optional<int> year;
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
