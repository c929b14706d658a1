#include "viewer/menu_loop.h"

#include "viewer/menu_screen.h"
#include "viewer/statistics_screen.h"
#include "viewer/traffic_listing.h"
#include "viewer/viewer_settings.h"

namespace {

// The menu takes at most this many keys in one call, then the door closes as after Q.
constexpr uint16_t kMenuKeyLimit = 200;
constexpr uint8_t kSpinDelayMs = 40;

}  // namespace

void MenuLoop() {
    for (uint16_t counter = 1; counter <= kMenuKeyLimit; ++counter) {
        LastKey = SpinWaitKey(kSpinDelayMs);
        switch (UpperKey(LastKey)) {
            case 'I':
                ShowTraffic(TrafficDirection::Inbound);
                break;
            case 'O':
                ShowTraffic(TrafficDirection::Outbound);
                break;
            case 'S':
                if (StatisticsOffered()) ShowStatistics();
                break;
            case 'Q':
                counter = kMenuKeyLimit;
                break;
            default:
                break;
        }
        // Read again after a listing: Q at its page prompt has drawn the menu already.
        if (UpperKey(LastKey) != 'Q') ShowMenu();
    }
}
