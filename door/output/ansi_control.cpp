#include "door/output/ansi_control.h"

#include <charconv>

#include "door/output/pipe_writer.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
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

void SendToCaller(std::string_view sequence) {
    if (HasCaller()) FossilSend(sequence);
}

}  // namespace

ControlSequence ForegroundSequence(uint8_t fore, uint8_t back) {
    fore = NarrowFore(fore);
    back = NarrowBack(back);
    ControlSequence sequence;
    sequence.Append(fore >= kFirstBright ? "\x1B[1;3" : "\x1B[0;3");
    sequence.Append(AnsiDigit(fore));
    // A dim colour starts with attribute 0, which also resets the caller's background to
    // the terminal's own default (white on a light theme), so it always carries the
    // background along, black included; a bright one leaves the background alone.
    if (fore < kFirstBright) {
        sequence.Append(";4");
        sequence.Append(AnsiDigit(back));
    }
    sequence.Append('m');
    return sequence;
}

ControlSequence BackgroundSequence(uint8_t back) {
    ControlSequence sequence;
    sequence.Append("\x1B[4");
    sequence.Append(AnsiDigit(NarrowBack(back)));
    sequence.Append('m');
    return sequence;
}

ControlSequence CursorSequence(unsigned row, unsigned column, char final_letter) {
    // ESC [, two numbers of up to ten digits (decimal, no leading zeros), ";" and the letter;
    // the numbers end before the last byte, which the letter may take.
    ControlSequence sequence;
    sequence.Append("\x1B[");
    sequence.SetEnd(std::to_chars(sequence.end(), sequence.last(), row).ptr);
    sequence.Append(';');
    sequence.SetEnd(std::to_chars(sequence.end(), sequence.last(), column).ptr);
    sequence.Append(final_letter);
    return sequence;
}

void DoorSetFore(uint8_t colour) {
    if (!AnsiActive()) return;
    colour = NarrowFore(colour);
    const ControlSequence sequence = ForegroundSequence(colour, DoorState.CurrentBack);
    ConsoleSetFore(colour);
    DoorState.CurrentFore = colour;
    SendToCaller(sequence);
}

void DoorSetBack(uint8_t colour) {
    if (!AnsiActive()) return;
    colour = NarrowBack(colour);
    const ControlSequence sequence = BackgroundSequence(colour);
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
