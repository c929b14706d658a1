// binkd's session records and their text form. Any input read as 116-byte records: each
// decodes to a session whose texts hold no NUL and fit their fields, whose listed form fits
// the columns, and whose text line parses back to the same record. Any input is also tried
// as a text line: it parses or says why not, and a parsed line formats and parses again to
// the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "viewer/binkd_record.h"
#include "viewer/history_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameRecord(const BinkdRecord& a, const BinkdRecord& b) {
    uint8_t x[kBinkdRecordSize], y[kBinkdRecordSize];
    EncodeBinkdRecord(a, x);
    EncodeBinkdRecord(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

void CheckText(const Text& text, std::size_t width) {
    Check(text.size() <= width);
    Check(text.view().find('\0') == std::string_view::npos);
}

void CheckSession(const uint8_t (&bytes)[kBinkdRecordSize]) {
    const BinkdRecord record = DecodeBinkdRecord(bytes);
    CheckText(record.Domain, kBinkdDomainWidth);
    CheckText(record.SystemName, kBinkdNameWidth);
    CheckText(record.Location, kBinkdLocationWidth);
    const HistoryRecord shown = ListedSession(record);
    Check(shown.SystemName.size() <= kSystemNameCapacity);
    Check(shown.Location.size() <= kLocationCapacity);
    Check(shown.Year >= 1970 && shown.Year <= 2106 && shown.Month >= 1 && shown.Month <= 12);
    Check(shown.Day >= 1 && shown.Day <= 31 && shown.Hour < 24 && shown.Minute < 60);
    Check(shown.Second < 60);
    const std::string line = FormatBinkdLine(record);
    BinkdRecord back;
    std::string error;
    Check(ParseBinkdLine(line, back, error));
    Check(SameRecord(back, record));
    Check(FormatBinkdLine(back) == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + kBinkdRecordSize <= size; at += kBinkdRecordSize) {
        uint8_t bytes[kBinkdRecordSize];
        std::memcpy(bytes, data + at, kBinkdRecordSize);
        CheckSession(bytes);
    }
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    BinkdRecord record;
    std::string error;
    if (!ParseBinkdLine(line, record, error)) {
        Check(!error.empty());
        return 0;
    }
    const std::string formatted = FormatBinkdLine(record);
    BinkdRecord again;
    Check(ParseBinkdLine(formatted, again, error));
    Check(SameRecord(again, record));
    Check(FormatBinkdLine(again) == formatted);
    return 0;
}
