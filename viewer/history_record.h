// One connection of the mailer's history file: a 102-byte little-endian record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorbel/text.h"

constexpr std::size_t kHistoryRecordSize = 102;
constexpr std::size_t kSystemNameCapacity = 30;
constexpr std::size_t kLocationCapacity = 38;

struct HistoryRecord {
    uint16_t Year = 0, Month = 0, Day = 0;
    uint16_t Hour = 0, Minute = 0, Second = 0;
    uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
    Text SystemName;  // at most 30 characters
    Text Location;    // at most 38 characters
    uint16_t ConnectSeconds = 0;
    int32_t Received = 0;
    int32_t Sent = 0;
};

// Texts take only as many bytes as their length byte says, and never more than the field
// holds (a larger length byte gives the field's full capacity). The Reserved bytes at
// 100-101 are not read; encoding writes them as 0 and fills unused text bytes with 0.
HistoryRecord DecodeHistoryRecord(const uint8_t (&bytes)[kHistoryRecordSize]);
void EncodeHistoryRecord(const HistoryRecord& record, uint8_t (&bytes)[kHistoryRecordSize]);
