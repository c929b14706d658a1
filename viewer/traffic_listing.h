// The listing of one history file, eight connections a page.
#pragma once

#include <cstdint>

enum class TrafficDirection { Inbound, Outbound };

// The last key read by the menu loop or the listing's page prompt.
extern uint8_t LastKey;

void ShowTraffic(TrafficDirection direction);
// The listing's rule line of 76 coloured box characters, and a line end.
void WriteRuleLine();
