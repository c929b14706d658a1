// The viewer's own settings: lines 6 to 11 of quorbel.cfg.
#pragma once

#include "quorbel/text.h"

struct ViewerSettingsRecord {
    Text InboundHistoryFile;
    Text OutboundHistoryFile;
    Text DateOrder;
    Text ConnectTimeColumn;
    // Line 10: the layout of the history records. "BINKD" (any case, blanks around it
    // ignored): binkd's 116-byte records; anything else, or no line 10: 102-byte records.
    Text HistoryLayout;
    // Line 11: words separated by blanks, any case. NEWEST or OLDEST choose the listing's
    // order and give its page prompt the keys to page back and jump (the last of them
    // counts); STATS offers the statistics screen on the menu. Other words are ignored.
    Text ListingOptions;
};

extern ViewerSettingsRecord ViewerSettings;

void ReadViewerSettings();

// Whether HistoryLayout names binkd's records.
bool BinkdHistoryLayout();

// The listing's order as line 11 asks for it. Unset (no order word): oldest first with the
// page prompt of old, (N)ext and (Q)uit only.
enum class ListingOrder { Unset, OldestFirst, NewestFirst };
ListingOrder ListingOrderSetting();
// Whether line 11 offers the statistics screen.
bool StatisticsOffered();
