// The menu screen, the end prompt and the spinner key wait.
#pragma once

#include <cstdint>

void ShowMenu();
void PressEnter();
uint8_t SpinWaitKey(uint8_t delay);
