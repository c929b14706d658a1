#include "platform/pc/plain_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/pc/console_backend.h"
#include "platform/pc/cp437.h"

namespace {

constexpr std::string_view kReportPrefix = "quorbel: ";
// Lines kept for standard error; more than this many are dropped (a report is a line or
// two; this only bounds a fault that would report in a loop).
constexpr std::size_t kMaxReports = 32;

std::vector<std::string> reports;
bool (*callers_line)(int fd) = nullptr;

bool IsCallersLine(int fd) {
    return callers_line != nullptr && callers_line(fd);
}

// Glyphs in UTF-8; control bytes (00h-1Fh, 7Fh) as blanks.
std::string PlainText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += ' ';
        } else if (byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, Cp437ToUnicode(byte));
        }
    }
    return out;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // closed or full: the line is lost, the program goes on
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

}  // namespace

void SetCallersLineCheck(bool (*is_callers_line)(int fd)) {
    callers_line = is_callers_line;
}

bool SysopScreenUnseen() {
    return !GetConsoleBackend().ShowsScreen();
}

void WritePlainLine(std::string_view text) {
    if (IsCallersLine(STDOUT_FILENO)) return;
    WriteAll(STDOUT_FILENO, PlainText(text) + "\n");
}

void ReportOnStandardError(std::string_view text) {
    if (reports.size() >= kMaxReports) return;
    reports.push_back(std::string(kReportPrefix) + PlainText(text));
}

void ReportIfScreenUnseen(std::string_view text) {
    if (SysopScreenUnseen()) ReportOnStandardError(text);
}

void WriteStandardErrorLine(std::string_view text) {
    if (IsCallersLine(STDERR_FILENO)) return;
    WriteAll(STDERR_FILENO, std::string(kReportPrefix) + PlainText(text) + "\n");
}

void WriteStandardErrorReports() {
    if (!reports.empty() && !IsCallersLine(STDERR_FILENO)) {
        for (const std::string& line : reports) WriteAll(STDERR_FILENO, line + "\n");
    }
    reports.clear();
}

const std::vector<std::string>& PendingReports() {
    return reports;
}

void ResetReports() {
    reports.clear();
}
