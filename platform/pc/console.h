// Floor pc/, the bottom of platform/: the emulated PC alone (video memory, key buffer,
// clock and its waits, DOS files, exit chain, the console and the backend interface it
// talks to). It includes nothing from terminal/, line/ or host/; what lies above reaches it
// by registering (a backend, a wake descriptor, a flush before waits).
//
// The local console: the door's text output, line input, window, colours and keyboard.
// Positions are 1-based and relative to the window unless said otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "quorbel/console.h"
#include "quorbel/text.h"

// Bytes at the cursor in ConsoleAttr. CR: window's first column. LF: down one row.
// BS: one column left, not past the left edge, nothing erased. BEL: a beep.
// Other bytes: their glyph. Wraps after the window's last column; scrolls the window.
void ConsoleWrite(std::string_view text);
void ConsoleWrite(char ch);
void ConsoleLineEnd();  // CR, LF

// A line typed at the keyboard: at most 126 characters, echoed, backspace edits, Enter ends.
// Without a keyboard (ConsoleHasKeyboard) it ends with what was typed before it went away.
Text ConsoleReadLine();

void ConsoleClear();     // the window in ConsoleAttr blanks; cursor to its top left
void ConsoleClearEol();  // blanks from the cursor to the window's right edge; cursor stays
void ConsoleGotoXY(int column, int row);  // outside the window (0 included): ignored
// Screen coordinates; ignored when left > right, top > bottom, any is 0, right > 80 or
// bottom > 25; otherwise sets the window and puts the cursor at its top left.
void ConsoleSetWindow(int left, int top, int right, int bottom);
void ConsoleSetFore(uint8_t colour);  // bits 0-3 := colour, clears blink bit 7
void ConsoleSetBack(uint8_t colour);  // bits 4-6 := colour mod 8
uint8_t& ConsoleAttr();               // the colour byte, read and written directly

bool ConsoleKeyWaiting();  // also true between the two results of an extended key
uint8_t ConsoleGetKey();   // waits; an extended key gives 0, then its scan code
// False when no key can come from the local keyboard any more: there is none (the screen
// is in memory only) or the sysop's terminal has hung up. Keys already typed still wait.
bool ConsoleHasKeyboard();

void ConsoleTone(unsigned hz);
void ConsoleToneOff();
// Sets the cursor shape in scan lines (6, 7 is the normal underline cursor).
void ConsoleCursorShape(uint8_t start, uint8_t end);

// Break key (Ctrl-C / SIGINT / SIGTERM at the local side): the next ConsoleGetKey or
// ConsoleWrite empties the key buffer, writes "^C" and a line end, and halts with 255.
void ConsoleRequestBreak();
// True between a break request and the console call that acts on it (waits end early).
bool ConsoleBreakPending();
// True from the first break request on: the program is on its way out through its exit
// procedures, and no wait of the platform waits any longer.
bool ConsoleBreakSeen();

// Puts console state (screen, key buffer, pending extended key, break) back to power-on.
void ResetConsole();
