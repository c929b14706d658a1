/*
 * Converts between the 102-byte record image and a HistoryRecord one byte at a time, so neither
 * the host's byte order nor struct padding matters. Ten 16-bit words come first, then two
 * length-prefixed texts, another word and two signed 32-bit numbers. Decoding and encoding share
 * the offsets and the small Get and Put helpers, and both must list the ten words in the same
 * order, or a record no longer survives the round trip.
 */
#include "viewer/history_record.h"

#include <algorithm>

namespace {

// Field offsets and text capacities of the 102-byte record.
constexpr std::size_t kNameOffset = 20;
// The name's offset plus its length byte and 30 characters: 20 + 1 + 30 = 51. In the same way 51 +
// 1 + 38 = 90 gives the next field.
constexpr std::size_t kLocationOffset = 51;
constexpr std::size_t kConnectOffset = 90;
constexpr std::size_t kReceivedOffset = 92;
constexpr std::size_t kSentOffset = 96;

using RecordBytes = uint8_t[kHistoryRecordSize];

// Low byte first: CDh 07h gives 07CDh, 1997.
uint16_t GetWord(const RecordBytes& bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

int32_t GetLong(const RecordBytes& bytes, std::size_t offset) {
    // Each byte is widened to unsigned before its shift; as an int, 80h shifted by 24 would run
    // into the sign bit.
    uint32_t value = static_cast<uint32_t>(bytes[offset]) |
                     static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                     static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                     static_cast<uint32_t>(bytes[offset + 3]) << 24;
    return static_cast<int32_t>(value);  // two's complement: 2^31 and above are negative
}

// A length byte larger than the field counts as the field's full capacity, so the text
// never reaches into the next field.
Text GetText(const RecordBytes& bytes, std::size_t offset, std::size_t capacity) {
    std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
    return Text(std::string_view(reinterpret_cast<const char*>(bytes + offset + 1), length));
}

void PutWord(RecordBytes& bytes, std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLong(RecordBytes& bytes, std::size_t offset, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    // Shifting the unsigned copy keeps the bit pattern: -2 is written as FEh FFh FFh FFh.
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Texts longer than the field keep their first capacity bytes; the rest of the field is 0.
void PutText(RecordBytes& bytes, std::size_t offset, std::size_t capacity, const Text& text) {
    std::size_t length = std::min(text.size(), capacity);
    bytes[offset] = static_cast<uint8_t>(length);
    // Must run before the copy, or it would wipe the text just written.
    std::fill(bytes + offset + 1, bytes + offset + 1 + capacity, uint8_t{0});
    std::copy(text.data(), text.data() + length, bytes + offset + 1);
}

}  // namespace

HistoryRecord DecodeHistoryRecord(const uint8_t (&bytes)[kHistoryRecordSize]) {
    HistoryRecord record;
    uint16_t* words[] = {&record.Year,   &record.Month, &record.Day, &record.Hour, &record.Minute,
                         &record.Second, &record.Zone,  &record.Net, &record.Node, &record.Point};
    // Word i lies at byte 2 * i, so Point, the tenth, takes bytes 18 and 19 and ends where the
    // name's length byte begins.
    for (std::size_t i = 0; i < std::size(words); ++i) *words[i] = GetWord(bytes, 2 * i);
    record.SystemName = GetText(bytes, kNameOffset, kSystemNameCapacity);
    record.Location = GetText(bytes, kLocationOffset, kLocationCapacity);
    record.ConnectSeconds = GetWord(bytes, kConnectOffset);
    record.Received = GetLong(bytes, kReceivedOffset);
    record.Sent = GetLong(bytes, kSentOffset);
    return record;
}

void EncodeHistoryRecord(const HistoryRecord& record, uint8_t (&bytes)[kHistoryRecordSize]) {
    std::fill(std::begin(bytes), std::end(bytes), uint8_t{0});
    const uint16_t words[] = {record.Year,   record.Month, record.Day, record.Hour, record.Minute,
                              record.Second, record.Zone,  record.Net, record.Node, record.Point};
    for (std::size_t i = 0; i < std::size(words); ++i) PutWord(bytes, 2 * i, words[i]);
    PutText(bytes, kNameOffset, kSystemNameCapacity, record.SystemName);
    PutText(bytes, kLocationOffset, kLocationCapacity, record.Location);
    PutWord(bytes, kConnectOffset, record.ConnectSeconds);
    PutLong(bytes, kReceivedOffset, record.Received);
    PutLong(bytes, kSentOffset, record.Sent);
}
