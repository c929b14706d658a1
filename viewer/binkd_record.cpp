/*
 * Turns binkd's 116-byte records into BinkdRecord and back, stamps into calendar fields and back,
 * and a BinkdRecord into the listing's HistoryRecord. Decoding and encoding share one set of
 * offsets and use matching helpers, so a change of layout has to reach both. Numbers are put
 * together byte by byte, lowest byte first, so the host's byte order and alignment play no part.
 * Nothing is kept between calls.
 */
#include "viewer/binkd_record.h"

#include <algorithm>
#include <chrono>

namespace {

// Field offsets of the 116-byte record.
constexpr std::size_t kDomainOffset = 8;
// Each text field ends where the next field begins: 8 + 16 = 24, 32 + 32 = 64 and 64 + 40 = 104. A
// changed width therefore moves every offset after it.
constexpr std::size_t kStartOffset = 24;
constexpr std::size_t kEndOffset = 28;
constexpr std::size_t kNameOffset = 32;
constexpr std::size_t kLocationOffset = 64;
constexpr std::size_t kReceivedOffset = 104;
constexpr std::size_t kSentOffset = 108;
constexpr std::size_t kCostOffset = 112;
// The longest connect time the listing's 16-bit field shows.
constexpr int64_t kLongestConnect = 65535;

using RecordBytes = uint8_t[kBinkdRecordSize];

// The bytes 0x34 0x12 give 0x1234.
uint16_t GetWord(const RecordBytes& bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetLong(const RecordBytes& bytes, std::size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The search stops at the field's width, so a text without a NUL does not run on into the next
// field.
Text GetText(const RecordBytes& bytes, std::size_t offset, std::size_t width) {
    const uint8_t* begin = bytes + offset;
    const uint8_t* end = std::find(begin, begin + width, uint8_t{0});
    return Text(std::string_view(reinterpret_cast<const char*>(begin),
                                 static_cast<std::size_t>(end - begin)));
}

void PutWord(RecordBytes& bytes, std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLong(RecordBytes& bytes, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes the text's own bytes and no NUL: the padding is what EncodeBinkdRecord put there first. A
// text of the full width leaves no NUL at all, which GetText accepts.
void PutText(RecordBytes& bytes, std::size_t offset, std::size_t width, const Text& text) {
    const std::size_t length = std::min(text.size(), width);
    std::copy(text.data(), text.data() + length, bytes + offset);
}

// Works on its own copy, so the caller's record keeps the full text.
Text Cut(Text text, std::size_t capacity) {
    text.Truncate(capacity);
    return text;
}

}  // namespace

BinkdRecord DecodeBinkdRecord(const uint8_t (&bytes)[kBinkdRecordSize]) {
    BinkdRecord record;
    record.Zone = GetWord(bytes, 0);
    record.Net = GetWord(bytes, 2);
    record.Node = GetWord(bytes, 4);
    record.Point = GetWord(bytes, 6);
    record.Domain = GetText(bytes, kDomainOffset, kBinkdDomainWidth);
    record.SessionStart = GetLong(bytes, kStartOffset);
    record.SessionEnd = GetLong(bytes, kEndOffset);
    record.SystemName = GetText(bytes, kNameOffset, kBinkdNameWidth);
    record.Location = GetText(bytes, kLocationOffset, kBinkdLocationWidth);
    record.Received = GetLong(bytes, kReceivedOffset);
    record.Sent = GetLong(bytes, kSentOffset);
    record.Cost = GetLong(bytes, kCostOffset);
    return record;
}

void EncodeBinkdRecord(const BinkdRecord& record, uint8_t (&bytes)[kBinkdRecordSize]) {
    // Must come before the fields: PutText leaves the rest of its field alone, and the caller's
    // old bytes would show through after a short text.
    std::fill(std::begin(bytes), std::end(bytes), uint8_t{0});
    PutWord(bytes, 0, record.Zone);
    PutWord(bytes, 2, record.Net);
    PutWord(bytes, 4, record.Node);
    PutWord(bytes, 6, record.Point);
    PutText(bytes, kDomainOffset, kBinkdDomainWidth, record.Domain);
    PutLong(bytes, kStartOffset, record.SessionStart);
    PutLong(bytes, kEndOffset, record.SessionEnd);
    PutText(bytes, kNameOffset, kBinkdNameWidth, record.SystemName);
    PutText(bytes, kLocationOffset, kBinkdLocationWidth, record.Location);
    PutLong(bytes, kReceivedOffset, record.Received);
    PutLong(bytes, kSentOffset, record.Sent);
    PutLong(bytes, kCostOffset, record.Cost);
}

// The calendar of std::chrono: no time zone, no locale, nothing from the environment.
WallClock WallClockOf(uint32_t stamp) {
    using namespace std::chrono;
    const sys_seconds time{seconds{stamp}};
    // Rounding down to whole days leaves 0 to 86399 seconds for the clock. Stamp 90061 is day 1, 2
    // January 1970, with 3661 seconds left: 01:01:01.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    WallClock wall;
    wall.Year = static_cast<uint16_t>(static_cast<int>(date.year()));
    wall.Month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    wall.Day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    wall.Hour = static_cast<uint16_t>(clock.hours().count());
    wall.Minute = static_cast<uint16_t>(clock.minutes().count());
    wall.Second = static_cast<uint16_t>(clock.seconds().count());
    return wall;
}

// The inverse of WallClockOf. On false the caller's stamp is left as it was.
bool StampOf(const WallClock& wall, uint32_t& stamp) {
    using namespace std::chrono;
    const year_month_day date{year{wall.Year}, month{wall.Month}, day{wall.Day}};
    // Checked before the conversion to days, which would carry 30 February over into March instead
    // of failing. A leap second, 60, is refused too.
    if (!date.ok() || wall.Hour > 23 || wall.Minute > 59 || wall.Second > 59) return false;
    // Summed in 64 bits so that a date past 2106 is seen as too large below, not wrapped round to
    // an early stamp.
    const int64_t value = sys_days{date}.time_since_epoch().count() * int64_t{86400} +
                          wall.Hour * 3600 + wall.Minute * 60 + wall.Second;
    if (value < 0 || value > int64_t{UINT32_MAX}) return false;
    stamp = static_cast<uint32_t>(value);
    return true;
}

HistoryRecord ListedSession(const BinkdRecord& record) {
    HistoryRecord shown;
    const WallClock start = WallClockOf(record.SessionStart);
    shown.Year = start.Year, shown.Month = start.Month, shown.Day = start.Day;
    shown.Hour = start.Hour, shown.Minute = start.Minute, shown.Second = start.Second;
    shown.Zone = record.Zone, shown.Net = record.Net;
    shown.Node = record.Node, shown.Point = record.Point;
    shown.SystemName = Cut(record.SystemName, kSystemNameCapacity);
    shown.Location = Cut(record.Location, kLocationCapacity);
    // Signed and 64 bits wide, so an end before the start comes out negative and is shown as 0;
    // unsigned 32-bit subtraction would wrap to a huge length. A session of 70000 seconds is shown
    // as 65535.
    const int64_t length = int64_t{record.SessionEnd} - int64_t{record.SessionStart};
    shown.ConnectSeconds = static_cast<uint16_t>(std::clamp<int64_t>(length, 0, kLongestConnect));
    // The casts keep the 32 bits but not the value: 4294967295 is held as -1, so whoever prints
    // these fields has to turn them back to unsigned first.
    shown.Received = static_cast<int32_t>(record.Received);
    shown.Sent = static_cast<int32_t>(record.Sent);
    return shown;
}
