// The menu screen, the end prompt and the spinner key wait.
#pragma once

#include <cstdint>

void ShowMenu();
void PressEnter();
// Turns the spinner at the cursor, delay milliseconds a step, until a key is waiting;
// returns that key.
uint8_t SpinWaitKey(uint8_t delay);

// A key in capitals: only a to z change.
constexpr uint8_t UpperKey(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key;
}
