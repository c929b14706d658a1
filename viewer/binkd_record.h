// One session of binkd's history files (its fdinhist and fdouthist keywords): a 116-byte
// little-endian record, appended when a session ends. Such a file has no header record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorbel/text.h"
#include "viewer/history_record.h"

constexpr std::size_t kBinkdRecordSize = 116;
// The widths of binkd's text fields. binkd ends each text with a NUL, so it writes at most
// one byte less; a field without a NUL is read to its end.
constexpr std::size_t kBinkdDomainWidth = 16;
constexpr std::size_t kBinkdNameWidth = 32;
constexpr std::size_t kBinkdLocationWidth = 40;

struct BinkdRecord {
    uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;  // the remote's first address
    Text Domain;                                      // say "fidonet"
    // Seconds since 1970 in the mailer's local time: binkd adds its offset from UTC, so the
    // calendar fields of these as UTC are the mailer's wall clock.
    uint32_t SessionStart = 0, SessionEnd = 0;
    Text SystemName;  // the remote's own bytes, any code page
    Text Location;
    uint32_t Received = 0, Sent = 0;
    uint32_t Cost = 0;  // binkd writes 0
};

// Texts end at their first NUL or at the end of their field, and never hold a NUL.
BinkdRecord DecodeBinkdRecord(const uint8_t (&bytes)[kBinkdRecordSize]);
// Texts keep at most their field's width; a shorter text is followed by NULs.
void EncodeBinkdRecord(const BinkdRecord& record, uint8_t (&bytes)[kBinkdRecordSize]);

// A stamp's wall-clock date and time, read as UTC whatever the zone the door runs in.
struct WallClock {
    uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
WallClock WallClockOf(uint32_t stamp);
// The stamp of a wall-clock time; false when it is no valid time from 1970-01-01 00:00:00
// to 2106-02-07 06:28:15 (what 32 unsigned bits hold).
bool StampOf(const WallClock& clock, uint32_t& stamp);

// The session as the listing shows it: date and start time from the start stamp, the
// connect time end - start within 0 to 65535, the texts cut to the 102-byte record's
// widths (30 and 38). Received and Sent keep binkd's 32 bits, which binkd counts unsigned:
// the listing shows them so.
HistoryRecord ListedSession(const BinkdRecord& record);
