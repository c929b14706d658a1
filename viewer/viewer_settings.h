// The viewer's own settings: lines 6 to 10 of quorbel.cfg.
#pragma once

#include "platform/pc/text.h"

struct ViewerSettingsRecord {
    Text InboundHistoryFile;
    Text OutboundHistoryFile;
    Text DateOrder;
    Text ConnectTimeColumn;
    // Line 10: the layout of the history records. "BINKD" (any case, blanks around it
    // ignored): binkd's 116-byte records; anything else, or no line 10: 102-byte records.
    Text HistoryLayout;
};

extern ViewerSettingsRecord ViewerSettings;

void ReadViewerSettings();

// Whether HistoryLayout names binkd's records.
bool BinkdHistoryLayout();
