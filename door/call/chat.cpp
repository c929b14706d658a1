// The sysop chat: both sides type, each in its own colour, with a simple word wrap.
#include "quorbel/chat.h"

#include "door/call/key_input.h"
#include "door/output/ansi_control.h"
#include "door/output/pipe_writer.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBlank = 32;
// The Backspace key of today's terminals (Linux telnet, xterm, PuTTY) sends DEL: it is a
// backspace here, and what is echoed is the backspace, never the DEL.
constexpr uint8_t kDelete = 127;

constexpr uint8_t kSysopColour = 9;    // light blue
constexpr uint8_t kCallerColour = 12;  // light red

// A word is moved to the next line when the cursor passes this column...
constexpr int kWrapAfterColumn = 78;
// ...and the word is no longer than this.
constexpr std::size_t kLongestMovedWord = 20;

struct ChatState {
    uint8_t last_side = 0;  // KeyFromRemote of the previous key
    Text word;              // typed since the last blank or Enter
    int wrap_column = 0;    // the cursor column just after the last blank; 0: none
};

void ShowSideColour(ChatState& chat) {
    if (DoorState.KeyFromRemote == chat.last_side) return;
    DoorSetFore(DoorState.KeyFromRemote == DoorState.LocalMode ? kSysopColour : kCallerColour);
    chat.last_side = DoorState.KeyFromRemote;
}

// Erases the word from both screens back to the wrap column and types it again on a new
// line; a word on a line without a blank just leaves the line where it is.
void WrapWord(ChatState& chat) {
    if (ConsoleColumn() <= kWrapAfterColumn) return;
    if (chat.word.empty() || chat.word.size() > kLongestMovedWord) return;
    if (chat.wrap_column == 0) {
        DoorNewLine();
        chat.word.Clear();
        return;
    }
    // Each step moves the cursor one column left; the bound keeps a console that does
    // not move from holding the chat.
    for (int steps = 0; ConsoleColumn() > chat.wrap_column && steps < kWrapAfterColumn; ++steps) {
        DoorSend("\x08 \x08");
    }
    DoorNewLine();
    DoorSend(chat.word);
}

void TypeKey(ChatState& chat, uint8_t key) {
    if (key == kDelete) key = kBackspace;
    ShowSideColour(chat);
    Text echo;
    echo += static_cast<char>(key);
    DoorSend(echo);
    if (key == kBackspace) {
        DoorSend(" \x08");
        if (!chat.word.empty()) chat.word.Truncate(chat.word.size() - 1);
    } else if (key == kEnter) {
        DoorSend("\x0A");
        chat.wrap_column = 0;
        chat.word.Clear();
    } else if (key == kBlank) {
        chat.wrap_column = ConsoleColumn();
        chat.word.Clear();
    } else {
        chat.word += static_cast<char>(key);
    }
    WrapWord(chat);
}

}  // namespace

void DoorChat() {
    DoorSetBack(0);
    DoorNewLine();
    DoorWriteLn("|01[|09You are now in CHAT, ALT-C quits|01]");
    DoorSetFore(kSysopColour);
    ChatState chat;
    for (;;) {
        const uint8_t key = DoorGetKey();
        if (key == kEscape || DoorState.ChatEnded == 1) break;
        TypeKey(chat, key);
    }
    DoorState.ChatEnded = 0;
    if (!chat.word.empty()) DoorNewLine();
    DoorWriteLn("|13Chat with ya later..");
    DoorSetFore(DoorState.CurrentFore);
}
