// STUB: to be replaced by the platform core.
#include "platform/console.h"

// Accepts every console call without drawing: the cursor reads as column 1, row 1 after any move,
// and no key ever waits.
void ConsoleWrite(std::string_view) {}
void ConsoleWrite(char) {}
void ConsoleLineEnd() {}
Text ConsoleReadLine() { return {}; }
void ConsoleClear() {}
void ConsoleClearEol() {}
void ConsoleGotoXY(int, int) {}
int ConsoleColumn() { return 1; }
int ConsoleRow() { return 1; }
void ConsoleSetWindow(int, int, int, int) {}
void ConsoleSetFore(uint8_t) {}
void ConsoleSetBack(uint8_t) {}
// Hands out one shared byte by reference, so what a caller stores stays for the next; it starts at
// 7.
uint8_t& ConsoleAttr() {
    static uint8_t attr = 7;
    return attr;
}
bool ConsoleKeyWaiting() { return false; }
uint8_t ConsoleGetKey() { return 0; }
void ConsoleDelay(uint32_t) {}
void ConsoleTone(unsigned) {}
void ConsoleToneOff() {}
void ConsoleCursorShape(uint8_t, uint8_t) {}
void ConsoleRequestBreak() {}
void ResetConsole() {}
