// PC text colours against ANSI terminal colours.
// A PC colour number is IRGB read as I, R, G, B = bits 3, 2, 1, 0 (1 blue, 4 red); an
// ANSI/curses colour number has red in bit 0 and blue in bit 2 (1 red, 4 blue). Only
// bits 0 and 2 differ, so the same swap converts either way (1 <-> 4, 3 <-> 6).
#pragma once

#include <cstdint>

constexpr uint8_t SwapRedBlue(uint8_t colour) {
    const uint8_t low = colour & 0x01;
    const uint8_t high = (colour >> 2) & 0x01;
    return static_cast<uint8_t>((colour & ~0x05) | (low << 2) | high);
}
