// The page pause.
#include "door/call/page_pause.h"

#include <cstdint>

#include "door/call/key_input.h"
#include "door/output/ansi_control.h"
#include "door/output/pipe_writer.h"
#include "door/state/door_state.h"
#include "quorbel/text_utils.h"

namespace {

constexpr uint8_t kLineFeed = 0x0A;

}  // namespace

void DoorPause() {
    // The prompt's colour codes can change the current colours, so both are kept here and restored
    // last.
    uint8_t fore = DoorState.CurrentFore;
    uint8_t back = DoorState.CurrentBack;
    DoorState.LineCount = 1;
    bool built_in = DoorState.PausePrompt.empty();
    DoorWrite(built_in ? Text(kBuiltInPausePrompt) : DoorState.PausePrompt);
    // A line feed does not count as the key; the LF of a CR LF pair would otherwise end the pause
    // unread.
    while (DoorGetKey() == kLineFeed) {
    }
    int erase = built_in ? kBuiltInPromptErase : VisibleLength(DoorState.PausePrompt);
    for (int i = 0; i < erase; ++i) DoorSend("\x08");
    DoorClearEol();
    DoorSetColours(fore, back);
}
