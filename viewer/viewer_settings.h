// The viewer's own settings: lines 6 to 9 of quorbel.cfg.
#pragma once

#include "platform/pc/text.h"

struct ViewerSettingsRecord {
    Text InboundHistoryFile;
    Text OutboundHistoryFile;
    Text DateOrder;
    Text ConnectTimeColumn;
};

extern ViewerSettingsRecord ViewerSettings;

void ReadViewerSettings();
