// One connection of the mailer's history file: a 102-byte little-endian record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

constexpr std::size_t kHistoryRecordSize = 102;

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

HistoryRecord DecodeHistoryRecord(const uint8_t (&bytes)[kHistoryRecordSize]);
void EncodeHistoryRecord(const HistoryRecord& record, uint8_t (&bytes)[kHistoryRecordSize]);
