// STUB: to be replaced.
#include "viewer/traffic_listing.h"

uint8_t LastKey = 0;

void ShowTraffic(TrafficDirection) {}
