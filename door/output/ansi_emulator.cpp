#include "door/output/ansi_emulator.h"

#include <string_view>

#include "door/output/ansi_control.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_colour.h"
#include "platform/pc/screen.h"
#include "quorbel/whole_number.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kFormFeed = 0x0C;
constexpr int kTabStop = 8;
// A tab in a window at least 8 columns wide needs at most 15 blanks (to the right edge,
// then 8 more); a narrower window has no tab stop, and the count ends the loop there.
constexpr int kMaxTabBlanks = 16;
// Cursor-move counts are cut to this: any larger move already leaves the 80 x 25 screen,
// and the sums stay far from overflowing.
constexpr int32_t kMaxMove = 256;
// The scrolling-region rows t and b are cut to -1..26, so the window rows t + 1 and b + 1
// lie in 0..27: rows the console rejects just as it rejects any beyond them.
constexpr int32_t kMaxRegionRow = kScreenRows + 1;
// The attribute command acts on its first four values; later ones are ignored.
constexpr int kMaxAttributeValues = 4;

// The final letters that end an ESC [ sequence; every other byte is collected.
bool IsFinalLetter(uint8_t ch) {
    switch (ch) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'H':
        case 'J':
        case 'K':
        case 'f':
        case 'm':
        case 'n':
        case 'r':
        case 's':
        case 'u':
            return true;
        default:
            return false;
    }
}

void BackToText() {
    DoorState.EmuEscSeen = 0;
    DoorState.EmuCsiSeen = 0;
}

// ---- Text state ----

void Tab() {
    int blanks = 0;
    do {
        ConsoleWrite(' ');
        ++blanks;
    } while (ConsoleColumn() % kTabStop != 0 && blanks < kMaxTabBlanks);
}

void TextByte(uint8_t ch) {
    switch (ch) {
        case kEsc:
            DoorState.EmuEscSeen = 1;
            break;
        case kTab:
            Tab();
            break;
        case kFormFeed:
            ConsoleClear();
            break;
        default:
            ConsoleWrite(static_cast<char>(ch));
            break;
    }
}

// ---- Escape state: ESC and one command byte ----

void SaveCursorAndAttr() {
    DoorState.EmuSavedX = static_cast<uint8_t>(ConsoleColumn());
    DoorState.EmuSavedY = static_cast<uint8_t>(ConsoleRow());
    DoorState.EmuSavedAttr = ConsoleAttr();
}

void RestoreCursorAndAttr() {
    ConsoleGotoXY(DoorState.EmuSavedX, DoorState.EmuSavedY);
    ConsoleAttr() = DoorState.EmuSavedAttr;
}

void EscapeByte(uint8_t ch) {
    int column = ConsoleColumn();
    int row = ConsoleRow();
    switch (ch) {
        case '[':
            DoorState.EmuCsiSeen = 1;
            DoorState.EmuParamText.Clear();
            return;
        case kEsc:
            // A new ESC starts a new sequence; the lost one draws nothing.
            return;
        case 'A':
            ConsoleGotoXY(column, row - 1);
            break;
        case 'B':
            ConsoleGotoXY(column, row + 1);
            break;
        case 'C':
            ConsoleGotoXY(column + 1, row);
            break;
        case 'H':
            ConsoleGotoXY(1, 1);
            break;
        case 'K':
            ConsoleClearEol();
            break;
        case '7':
            SaveCursorAndAttr();
            break;
        case '8':
            RestoreCursorAndAttr();
            break;
        default:
            // Unknown command: nothing is drawn, and the byte after it is text again,
            // so a lost escape cannot swallow what follows.
            break;
    }
    BackToText();
}

// ---- Collecting state: ESC [ parameters and the final letter ----

void CollectByte(uint8_t ch) {
    // Bytes beyond the text's 255 are dropped; a final letter still ends the sequence.
    DoorState.EmuParamText.Append(static_cast<char>(ch));
    if (IsFinalLetter(ch)) EmulatorRunSequence(ch);
}

// The parameter text split at its first ";": the parts before and after it.
struct SplitParams {
    bool has_semicolon;
    std::string_view before, after;
};

SplitParams SplitAtSemicolon(std::string_view params) {
    std::size_t p = params.find(';');
    if (p == std::string_view::npos) return {false, params, {}};
    return {true, params.substr(0, p), params.substr(p + 1)};
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// The count of a cursor move: the number, or 1 when it is below 1.
int MoveCount(std::string_view params) {
    return Clamp(WholeNumber(params), 1, kMaxMove);
}

void CursorUp(std::string_view params, int column, int row) {
    ConsoleGotoXY(column, row - MoveCount(params));
}

void CursorDown(std::string_view params, int column, int row) {
    ConsoleGotoXY(column, row + MoveCount(params));
}

void CursorRight(std::string_view params, int column, int row) {
    ConsoleGotoXY(column + MoveCount(params), row);
}

void CursorLeft(std::string_view params, int column, int row) {
    int target = column - MoveCount(params);
    if (target >= 1) ConsoleGotoXY(target, row);
}

// Row first, then column. A position beyond the 80 x 25 screen is not carried out at all.
void CursorPosition(std::string_view params) {
    SplitParams split = SplitAtSemicolon(params);
    int32_t row = split.has_semicolon ? WholeNumber(split.before) : WholeNumber(params);
    int32_t column = split.has_semicolon ? WholeNumber(split.after) : 1;
    if (row < 1) row = 1;
    if (column < 1) column = 1;
    if (column > kScreenColumns || row > kScreenRows) return;
    ConsoleGotoXY(column, row);
}

// Clears from the window row below the cursor (0) or up to the cursor's row (1), with the
// console's odd windows, and leaves the window on screen rows 2 to 25.
void EraseDisplayPart(int32_t which, int column, int row) {
    DoorState.EmuSavedX = static_cast<uint8_t>(column);
    DoorState.EmuSavedY = static_cast<uint8_t>(row);
    if (which == 0) {
        ConsoleSetWindow(1, DoorState.EmuSavedY + 1, kScreenColumns, kScreenRows);
    } else {
        ConsoleSetWindow(1, 2, kScreenColumns, row);
    }
    ConsoleSetBack(0);
    ConsoleClear();
    ConsoleSetWindow(1, 2, kScreenColumns, kScreenRows);
    ConsoleGotoXY(DoorState.EmuSavedX, DoorState.EmuSavedY);
}

void EraseDisplay(std::string_view params, int column, int row) {
    int32_t which = WholeNumber(params);
    if (which == 0 || which == 1) {
        EraseDisplayPart(which, column, row);
    } else if (which == 2) {
        ConsoleClear();
    }
}

// The answer to a cursor-position query goes to the caller only.
void ReportCursor(int column, int row) {
    if (DoorState.LocalMode != 0) return;
    FossilSend(CursorSequence(static_cast<unsigned>(row), static_cast<unsigned>(column), 'R'));
}

// Rows t to b become the window, one screen row lower (t + 1 to b + 1).
void ScrollingRegion(std::string_view params) {
    SplitParams split = SplitAtSemicolon(params);
    int32_t top = split.has_semicolon ? WholeNumber(split.before) : 0;
    int32_t bottom = split.has_semicolon ? WholeNumber(split.after) : WholeNumber(params);
    top = Clamp(top, -1, kMaxRegionRow);
    bottom = Clamp(bottom, -1, kMaxRegionRow);
    ConsoleSetWindow(1, top + 1, kScreenColumns, bottom + 1);
}

void SaveCursor(int column, int row) {
    DoorState.EmuSavedX = static_cast<uint8_t>(column);
    DoorState.EmuSavedY = static_cast<uint8_t>(row);
}

// ---- The attribute command ----

void ApplyAttribute(int32_t value) {
    if (value == 0) {
        DoorState.EmuBold = 0;
        DoorState.EmuBack = 0;
        DoorState.EmuFore = 7;
    } else if (value == 1) {
        DoorState.EmuBold = 1;
    } else if (value == 2) {
        DoorState.EmuBold = 0;
    } else if (value == 4) {
        DoorState.EmuFore = 1;
        DoorState.EmuBold = 0;
    } else if (value == 7) {
        DoorState.EmuBack = 7;
        if (DoorState.EmuFore == 7) DoorState.EmuFore = 0;
    } else if (value >= 30 && value <= 37) {
        DoorState.EmuFore = SwapRedBlue(static_cast<uint8_t>(value - 30));
    } else if (value >= 40 && value <= 47) {
        DoorState.EmuBack = SwapRedBlue(static_cast<uint8_t>(value - 40));
    }
    // Bold is stored in the foreground, and the colours are re-applied after every value.
    if (DoorState.EmuBold == 1) DoorState.EmuFore |= 0x08;
    ConsoleSetFore(DoorState.EmuFore);
    ConsoleSetBack(DoorState.EmuBack);
}

void SetAttributes(std::string_view params) {
    for (int field = 0; field < kMaxAttributeValues; ++field) {
        std::size_t semicolon = params.find(';');
        ApplyAttribute(WholeNumber(params.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) return;
        params.remove_prefix(semicolon + 1);
    }
}

}  // namespace

EmulatorState CurrentEmulatorState() {
    if (DoorState.EmuEscSeen == 0) return EmulatorState::Text;
    return DoorState.EmuCsiSeen == 0 ? EmulatorState::Escape : EmulatorState::Collecting;
}

void EmulatorPutChar(uint8_t ch) {
    switch (CurrentEmulatorState()) {
        case EmulatorState::Text:
            TextByte(ch);
            break;
        case EmulatorState::Escape:
            EscapeByte(ch);
            break;
        case EmulatorState::Collecting:
            CollectByte(ch);
            break;
    }
}

void EmulatorRunSequence(uint8_t final_letter) {
    Text& collected = DoorState.EmuParamText;
    // The final letter closes the collected text, unless a full text had no room for it.
    if (!collected.empty() && collected.at(collected.size() - 1) == final_letter) {
        collected.Truncate(collected.size() - 1);
    }
    std::string_view params = collected.view();
    int column = ConsoleColumn();
    int row = ConsoleRow();
    switch (final_letter) {
        case 'A':
            CursorUp(params, column, row);
            break;
        case 'B':
            CursorDown(params, column, row);
            break;
        case 'C':
            CursorRight(params, column, row);
            break;
        case 'D':
            CursorLeft(params, column, row);
            break;
        case 'H':
        case 'f':
            CursorPosition(params);
            break;
        case 'J':
            EraseDisplay(params, column, row);
            break;
        case 'K':
            ConsoleClearEol();
            break;
        case 'm':
            SetAttributes(params);
            break;
        case 'n':
            ReportCursor(column, row);
            break;
        case 'r':
            ScrollingRegion(params);
            break;
        case 's':
            SaveCursor(column, row);
            break;
        case 'u':
            ConsoleGotoXY(DoorState.EmuSavedX, DoorState.EmuSavedY);
            break;
        default:
            break;
    }
    BackToText();
    collected.Clear();
}

void AnsiEmulatorWriteBytes(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const EmulatorState state = CurrentEmulatorState();
        // In the text state a run of ordinary bytes goes to the console in one call; the
        // console draws it exactly as it would draw the bytes one at a time.
        if (state == EmulatorState::Text) {
            std::size_t end = i;
            while (end < bytes.size() && bytes[end] != kEsc && bytes[end] != kTab &&
                   bytes[end] != kFormFeed) {
                ++end;
            }
            if (end > i) {
                ConsoleWrite(bytes.substr(i, end - i));
                i = end;
                continue;
            }
        }
        // While collecting, the bytes up to a final letter join the parameters in one
        // append (which keeps what fits, as byte by byte would).
        if (state == EmulatorState::Collecting) {
            std::size_t end = i;
            while (end < bytes.size() && !IsFinalLetter(static_cast<uint8_t>(bytes[end]))) ++end;
            DoorState.EmuParamText.Append(bytes.substr(i, end - i));
            i = end;
            if (i == bytes.size()) break;
        }
        EmulatorPutChar(static_cast<uint8_t>(bytes[i]));
        ++i;
    }
}

void AnsiEmulatorWrite(const Text& text) {
    AnsiEmulatorWriteBytes(text.view());
}
