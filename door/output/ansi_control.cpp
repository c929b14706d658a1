#include "door/output/ansi_control.h"

#include <charconv>

#include "door/output/pipe_writer.h"
#include "door/serial/fossil.h"
#include "door/setup/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_colour.h"

namespace {

// Colours outside 0-15 (foreground) and 0-7 (background) come from no caller; they are
// narrowed the way the console narrows them (low four bits, modulo 8), so CurrentFore and
// CurrentBack always hold a colour that was really sent.
constexpr uint8_t NarrowFore(uint8_t colour) {
    return colour & 0x0F;
}
constexpr uint8_t NarrowBack(uint8_t colour) {
    return colour & 0x07;
}
constexpr uint8_t kFirstBright = 8;

// The ANSI colour digit of a PC colour: its dim half with red and blue swapped.
char AnsiDigit(uint8_t colour) {
    return static_cast<char>('0' + SwapRedBlue(static_cast<uint8_t>(colour & 0x07)));
}

bool AnsiActive() {
    return DoorState.AnsiOn != 0;
}
bool HasCaller() {
    return DoorState.LocalMode == 0;
}

void SendToCaller(const Text& sequence) {
    if (HasCaller()) FossilSend(sequence.view());
}

}  // namespace

Text ForegroundSequence(uint8_t fore, uint8_t back) {
    fore = NarrowFore(fore);
    back = NarrowBack(back);
    Text sequence = fore >= kFirstBright ? "\x1B[1;3" : "\x1B[0;3";
    sequence.Append(AnsiDigit(fore));
    // A dim colour starts with attribute 0, which also resets the caller's background to
    // the terminal's own default (white on a light theme), so it always carries the
    // background along, black included; a bright one leaves the background alone.
    if (fore < kFirstBright) {
        sequence.Append(";4");
        sequence.Append(AnsiDigit(back));
    }
    return sequence.Append('m');
}

Text BackgroundSequence(uint8_t back) {
    Text sequence = "\x1B[4";
    sequence.Append(AnsiDigit(NarrowBack(back)));
    return sequence.Append('m');
}

Text CursorSequence(unsigned row, unsigned column, char final_letter) {
    // ESC [, two numbers of up to ten digits (decimal, no leading zeros), ";" and the letter;
    // the numbers end before the last byte, which the letter may take.
    char bytes[2 + 10 + 1 + 10 + 1];
    char* const last = bytes + sizeof bytes - 1;
    char* end = bytes;
    *end++ = '\x1B';
    *end++ = '[';
    end = std::to_chars(end, last, row).ptr;
    *end++ = ';';
    end = std::to_chars(end, last, column).ptr;
    *end++ = final_letter;
    return Text(std::string_view(bytes, static_cast<std::size_t>(end - bytes)));
}

void DoorSetFore(uint8_t colour) {
    if (!AnsiActive()) return;
    colour = NarrowFore(colour);
    Text sequence = ForegroundSequence(colour, DoorState.CurrentBack);
    ConsoleSetFore(colour);
    DoorState.CurrentFore = colour;
    SendToCaller(sequence);
}

void DoorSetBack(uint8_t colour) {
    if (!AnsiActive()) return;
    colour = NarrowBack(colour);
    Text sequence = BackgroundSequence(colour);
    ConsoleSetBack(colour);
    DoorState.CurrentBack = colour;
    SendToCaller(sequence);
}

void DoorSetColours(uint8_t fore, uint8_t back) {
    DoorSetFore(fore);
    DoorSetBack(back);
}

void DoorGotoXY(uint8_t column, uint8_t row) {
    if (!AnsiActive()) return;
    // The local cursor ignores a place outside the window; the caller still gets the move.
    ConsoleGotoXY(column, row);
    DoorState.LineCount = row;
    SendToCaller(CursorSequence(row, column, 'H'));
}

void DoorClearScreen() {
    if (!AnsiActive()) {
        DoorNewLine();
        return;
    }
    // Erase, then home: VT terminals (xterm, the Linux console, tmux) do not move the
    // cursor on the erase alone, ANSI-BBS terminals home it anyway.
    SendToCaller("\x1B[2J\x1B[H");
    ConsoleClear();
    DoorState.LineCount = 1;
}

void DoorClearEol() {
    if (AnsiActive()) SendToCaller("\x1B[K");
    ConsoleClearEol();
}
