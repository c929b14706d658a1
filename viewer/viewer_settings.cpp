#include "viewer/viewer_settings.h"

#include <cerrno>

#include "quorbel/dos_file.h"
#include "quorbel/exit_chain.h"
#include "quorbel/text_utils.h"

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

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Calls take(word) for each blank-separated word of line 11, in capitals.
template <typename Take>
void ForEachOptionWord(Take take) {
    const Text options = UpperCase(ViewerSettings.ListingOptions);
    std::string_view rest = options.view();
    while (!rest.empty()) {
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
        std::size_t length = 0;
        while (length < rest.size() && !IsBlank(rest[length])) ++length;
        if (length != 0) take(rest.substr(0, length));
        rest.remove_prefix(length);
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
    ViewerSettings.ListingOptions = file.ReadLine();
    file.Close();
}

bool BinkdHistoryLayout() {
    const Text layout = UpperCase(ViewerSettings.HistoryLayout);
    std::string_view word = layout.view();
    while (!word.empty() && IsBlank(word.front())) word.remove_prefix(1);
    while (!word.empty() && IsBlank(word.back())) word.remove_suffix(1);
    return word == "BINKD";
}

ListingOrder ListingOrderSetting() {
    ListingOrder order = ListingOrder::Unset;
    ForEachOptionWord([&](std::string_view word) {
        if (word == "NEWEST") order = ListingOrder::NewestFirst;
        if (word == "OLDEST") order = ListingOrder::OldestFirst;
    });
    return order;
}

bool StatisticsOffered() {
    bool offered = false;
    ForEachOptionWord([&](std::string_view word) { offered = offered || word == "STATS"; });
    return offered;
}
