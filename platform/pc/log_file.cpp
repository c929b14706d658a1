#include "platform/pc/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/pc/plain_lines.h"

namespace {

// The value of DOOR_LOG that means the system log.
constexpr std::string_view kSyslog = "syslog";
// Longest part of a DOOR_LOG value quoted in a report.
constexpr std::size_t kMaxQuoted = 60;
// A new log: the BBS's user writes it, its group may read it, nobody else sees the callers.
constexpr mode_t kLogMode = 0640;
// How long a line waits for the doors of other nodes to finish theirs (they take the lock
// for one write); after a quarter of a second it is written without the lock.
constexpr int kLockTries = 25;
constexpr long kLockPauseNs = 10'000'000;  // 10 ms

enum class Where { NotYet, Nowhere, File, Syslog };

struct LogFile {
    Where where = Where::NotYet;
    int fd = -1;
    std::string path;
    bool losing_reported = false;
};
LogFile log_file;

bool HasNodeField(std::string_view pattern) {
    return pattern.find("%N") != std::string_view::npos;
}

std::string WithNode(std::string_view pattern, unsigned node) {
    std::string path;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'N') {
            path += std::to_string(node);
            ++i;
        } else {
            path += pattern[i];
        }
    }
    return path;
}

// Every byte outside printable ASCII as \xNN (a backslash stays as it is: quoting within
// the text is the door's).
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// "2026-12-17T08:25:27+01:00", the local time.
std::string Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return "-";
    std::string stamp(text);
    if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");  // +0100 -> +01:00
    return stamp;
}

// Why a log file that opened is not the door's to write: the callers' names and times
// would go to whoever owns it (another user who made it first in a shared directory can
// read, forge or wipe them), or through another name of the file to somewhere else.
std::string NotOurs(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != geteuid() && st.st_uid != 0) return "it belongs to another user";
    if (st.st_nlink != 1) return "it has other names (hard links)";
    return {};
}

std::string OpenProblem(const std::string& path) {
    // Read too, to see whether the file ends inside a line; a log the door may only write
    // to is written all the same.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDWR | kFlags, kLogMode);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | kFlags, kLogMode);
    if (fd < 0) return std::strerror(errno);
    // Only a regular file: a caller's line is a terminal, a socket or a FIFO, never one.
    struct stat st {};
    std::string problem = fstat(fd, &st) != 0 ? std::strerror(errno) : NotOurs(st);
    if (!problem.empty()) {
        close(fd);
        return problem;
    }
    log_file.fd = fd;
    return {};
}

void Open(std::optional<unsigned> node) {
    log_file.where = Where::Nowhere;
    const char* value = std::getenv("DOOR_LOG");
    if (value == nullptr || value[0] == '\0') return;
    if (value == kSyslog) {
        openlog("quorbel", LOG_PID, LOG_USER);
        log_file.where = Where::Syslog;
        return;
    }
    if (!node && HasNodeField(value)) {
        // No file of a node that is not one: the door names the refusal itself.
        ReportOnStandardError(
            "no door log (DOOR_LOG names a file for each node, and the door was given no node "
            "it serves)");
        return;
    }
    const std::string path = WithNode(value, node.value_or(0));
    const std::string problem = OpenProblem(path);
    if (problem.empty()) {
        log_file.where = Where::File;
        log_file.path = path;
        return;
    }
    ReportOnStandardError("cannot open the log " + path.substr(0, kMaxQuoted) +
                          " (DOOR_LOG): " + problem);
}

// The doors of all nodes append to a shared log one line at a time under this lock, so
// that a line cut short can be taken back before anyone writes after it. A lock held for
// longer (a reader of the file may take it too) is waited for a quarter of a second, no
// more; the line then goes without it.
bool LockLog(int fd) {
    for (int i = 0; i < kLockTries; ++i) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        timespec pause{0, kLockPauseNs};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// The file ends inside a line (one cut by an earlier door, or written by hand): the next
// line starts on a line of its own.
bool EndsInsideALine(int fd, off_t size) {
    char last = '\n';
    return size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

// Writes one line whole or not at all. A full disk (or a file-size limit) that takes only
// part of it gets the file cut back to where it was; false when the line is not there.
bool AppendWhole(int fd, std::string line) {
    const bool locked = LockLog(fd);
    struct stat st {};
    const bool sized = locked && fstat(fd, &st) == 0;
    if (sized && EndsInsideALine(fd, st.st_size)) line.insert(0, 1, '\n');
    std::string_view bytes = line;
    int error = 0;
    while (!bytes.empty() && error == 0) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) error = errno;
        if (put == 0) error = ENOSPC;
        if (put > 0) bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (error != 0 && sized) {
        // Only under the lock is nobody else's line behind the cut one; should the cut
        // fail, the next line still starts on a line of its own.
        [[maybe_unused]] const int cut = ftruncate(fd, st.st_size);
    }
    if (locked) flock(fd, LOCK_UN);
    errno = error;
    return error == 0;
}

}  // namespace

void AppendLogLine(std::optional<unsigned> node, std::string_view text, bool error) {
    if (log_file.where == Where::NotYet) Open(node);
    switch (log_file.where) {
        case Where::File: {
            // One write: lines of doors on other nodes sharing the file never mix.
            const std::string line = Timestamp() + " quorbel[" + std::to_string(getpid()) +
                                     "]: " + Printable(text) + "\n";
            if (!AppendWhole(log_file.fd, line) && !log_file.losing_reported) {
                log_file.losing_reported = true;
                ReportOnStandardError("the log " + log_file.path.substr(0, kMaxQuoted) +
                                      " (DOOR_LOG) is losing lines: " + std::strerror(errno));
            }
            break;
        }
        case Where::Syslog:
            syslog(error ? LOG_ERR : LOG_INFO, "%s", Printable(text).c_str());
            break;
        default:
            break;
    }
}

void ResetLogFile() {
    if (log_file.fd >= 0) close(log_file.fd);
    if (log_file.where == Where::Syslog) closelog();
    log_file = LogFile{};
}
