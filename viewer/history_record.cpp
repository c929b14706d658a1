// STUB: to be replaced.
#include "viewer/history_record.h"

HistoryRecord DecodeHistoryRecord(const uint8_t (&)[kHistoryRecordSize]) { return {}; }
void EncodeHistoryRecord(const HistoryRecord&, uint8_t (&)[kHistoryRecordSize]) {}
