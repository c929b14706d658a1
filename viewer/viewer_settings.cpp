#include "viewer/viewer_settings.h"

#include <cerrno>

#include "door/output/text_utils.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/exit_chain.h"

ViewerSettingsRecord ViewerSettings;

namespace {

// The same file the door layer reads its first four lines from.
constexpr const char* kViewerConfigFile = "quorbel.cfg";
// Lines 1 to 4 belong to the door layer, line 5 to nobody.
constexpr int kLinesBeforeSettings = 5;

// The DOS error number of a failed open: 2 file not found, 3 path not found, 5 access denied.
int OpenErrorNumber(int error) {
    switch (error) {
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        default:
            return 2;
    }
}

}  // namespace

void ReadViewerSettings() {
    TextFile file;
    errno = 0;
    if (!file.Open(kViewerConfigFile)) RunError(OpenErrorNumber(errno), kViewerConfigFile);
    for (int line = 1; line <= kLinesBeforeSettings; ++line) file.ReadLine();
    // Each line as it stands: no trimming, no change of case.
    ViewerSettings.InboundHistoryFile = file.ReadLine();
    ViewerSettings.OutboundHistoryFile = file.ReadLine();
    ViewerSettings.DateOrder = file.ReadLine();
    ViewerSettings.ConnectTimeColumn = file.ReadLine();
    ViewerSettings.HistoryLayout = file.ReadLine();
    file.Close();
}

bool BinkdHistoryLayout() {
    const Text layout = UpperCase(ViewerSettings.HistoryLayout);
    std::string_view word = layout.view();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!word.empty() && blank(word.front())) word.remove_prefix(1);
    while (!word.empty() && blank(word.back())) word.remove_suffix(1);
    return word == "BINKD";
}
