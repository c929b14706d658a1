#include "platform/pc/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/pc/plain_lines.h"

namespace {

// The value of DOOR_LOG that means the system log.
constexpr std::string_view kSyslog = "syslog";
// Longest part of a DOOR_LOG value quoted in a report.
constexpr std::size_t kMaxQuoted = 60;

enum class Where { NotYet, Nowhere, File, Syslog };

struct LogFile {
    Where where = Where::NotYet;
    int fd = -1;
};
LogFile log_file;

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

std::string OpenProblem(const std::string& path) {
    int fd =
        open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    // Only a regular file: a caller's line is a terminal, a socket or a FIFO, never one.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return "not a regular file";
    }
    log_file.fd = fd;
    return {};
}

void Open(unsigned node) {
    log_file.where = Where::Nowhere;
    const char* value = std::getenv("DOOR_LOG");
    if (value == nullptr || value[0] == '\0') return;
    if (value == kSyslog) {
        openlog("quorbel", LOG_PID, LOG_USER);
        log_file.where = Where::Syslog;
        return;
    }
    const std::string path = WithNode(value, node);
    const std::string problem = OpenProblem(path);
    if (problem.empty()) {
        log_file.where = Where::File;
        return;
    }
    ReportOnStandardError("cannot open the log " + path.substr(0, kMaxQuoted) +
                          " (DOOR_LOG): " + problem);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // a full disk loses the line; the door goes on
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

}  // namespace

void AppendLogLine(unsigned node, std::string_view text, bool error) {
    if (log_file.where == Where::NotYet) Open(node);
    switch (log_file.where) {
        case Where::File:
            // One write: lines of doors on other nodes sharing the file never mix.
            WriteAll(log_file.fd, Timestamp() + " quorbel[" + std::to_string(getpid()) +
                                      "]: " + Printable(text) + "\n");
            break;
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
