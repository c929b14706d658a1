// The history text form both ways. A line that parses formats to a line that parses to the
// same record; a record decoded from any 102 bytes formats to a line that parses back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "viewer/history_record.h"
#include "viewer/history_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Format, parse, format again: the two lines must match.
void CheckRoundTrip(const HistoryRecord& record) {
    const std::string line = FormatHistoryLine(record);
    HistoryRecord back;
    std::string error;
    Check(ParseHistoryLine(line, back, error));
    Check(FormatHistoryLine(back) == line);
    Check(!IsHistoryTextComment(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] == 0 && size >= 1 + kHistoryRecordSize) {
        uint8_t bytes[kHistoryRecordSize];
        std::memcpy(bytes, data + 1, kHistoryRecordSize);
        CheckRoundTrip(DecodeHistoryRecord(bytes));
        return 0;
    }
    std::string_view line(reinterpret_cast<const char*>(data), size);
    HistoryRecord record;
    std::string error;
    if (ParseHistoryLine(line, record, error)) {
        CheckRoundTrip(record);
    } else {
        Check(!error.empty());
    }
    return 0;
}
