#include "door/output/pipe_writer.h"

#include <string_view>

#include "door/output/ansi_control.h"
#include "door/output/ansi_emulator.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"

namespace {

constexpr char kPipe = '|';
constexpr char kEscape = '\x1B';
constexpr std::string_view kCallerLineEnd = "\r\n";  // CR LF to the caller
constexpr std::string_view kLocalLineEnd = "\n\r";   // LF CR through the emulator

// The local copy of the caller's output: through the emulator when ANSI is on.
void DrawLocally(std::string_view bytes) {
    if (DoorState.AnsiOn != 0) {
        AnsiEmulatorWriteBytes(bytes);
    } else {
        ConsoleWrite(bytes);
    }
}

// DoorSend without building a text: the caller first, then the local screen.
void SendBytes(std::string_view bytes) {
    if (DoorState.LocalMode == 0) FossilSend(bytes);
    DrawLocally(bytes);
}

// The plain characters from p on that go to both sides together: to the next bar, and
// no further than an "n" that may end a sequence (one begun before the run or in it). The
// local copy answers a cursor query (ESC [ 6 n) to the caller, and that answer must follow
// the very character that ends the query, as it does when every character goes on its
// own; so must the end of the program when a break is waiting (the local copy stops at the
// first character it draws).
std::size_t PlainRun(std::string_view bytes, std::size_t p) {
    if (ConsoleBreakPending()) return 1;
    bool in_sequence = CurrentEmulatorState() != EmulatorState::Text;
    std::size_t end = p;
    while (end < bytes.size() && bytes[end] != kPipe) {
        const char ch = bytes[end++];
        if (ch == kEscape) {
            in_sequence = true;
        } else if (ch == 'n' && in_sequence) {
            break;
        }
    }
    return end - p;
}

// Carries out the code of the one or two characters after a bar. False when they are no
// code (the bar is then shown as itself). Without line_end, "CR" is no code either: text
// that comes from outside may colour itself but never moves the cursor.
bool RunPipeCode(std::string_view code, bool line_end) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    int32_t value;
    if (code.size() == 2 && digit(code[0]) && digit(code[1])) {
        value = (code[0] - '0') * 10 + (code[1] - '0');  // the usual code: two digits
    } else if (code == "CR") {
        if (!line_end) return false;
        ConsoleLineEnd();
        return true;
    } else if (!ParseWholeNumber(code, value)) {
        return false;
    }
    if (value >= 1 && value <= 15) {
        DoorSetFore(static_cast<uint8_t>(value));
    } else if (value >= 16 && value <= 23) {
        DoorSetBack(static_cast<uint8_t>(value - 16));
    }
    return true;
}

}  // namespace

void DoorSend(const Text& text) {
    SendBytes(text.view());
}

void DoorSendLine(const Text& text) {
    // The line end follows the text even when the text is a full 255 bytes.
    if (DoorState.LocalMode == 0) {
        FossilSend(text.view());
        FossilSend(kCallerLineEnd);
    }
    if (DoorState.AnsiOn != 0) {
        AnsiEmulatorWriteBytes(text.view());
        AnsiEmulatorWriteBytes(kLocalLineEnd);
    } else {
        ConsoleWrite(text.view());
        ConsoleLineEnd();
    }
    if (++DoorState.LineCount == kPauseAtLineCount) {
        // The pause waits for a key, which is the call's business: it is handed in.
        if (DoorState.PauseEnabled == 1 && DoorState.PauseHook != nullptr) DoorState.PauseHook();
        DoorState.LineCount = 1;
    }
}

void DoorNewLine() {
    DoorSendLine(Text());
}

namespace {

// Walks the text once, sending plain runs and carrying out the codes after each bar.
void WritePipeCoded(std::string_view bytes, bool line_end) {
    std::size_t p = 0;
    while (p < bytes.size()) {
        if (bytes[p] != kPipe) {
            const std::size_t run = PlainRun(bytes, p);
            SendBytes(bytes.substr(p, run));
            p += run;
            continue;
        }
        std::string_view code = bytes.substr(p + 1, 2);  // two, one or none at the end
        if (!code.empty() && RunPipeCode(code, line_end)) {
            p += 3;
        } else {
            SendBytes(bytes.substr(p, 1));
            ++p;
        }
    }
}

}  // namespace

void DoorWrite(const Text& text) {
    WritePipeCoded(text.view(), true);
}

void DoorWriteColoursOnly(const Text& text) {
    WritePipeCoded(text.view(), false);
}

void DoorWriteLn(const Text& text) {
    DoorWrite(text);
    DoorNewLine();
}
