// A door with a caller on the line and ANSI on, in the door's window (screen rows 1 to 24),
// with the emulator at its load-time colours (15 on 0).
#pragma once

#include <string>

#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"
#include "support/fakes.h"

class OutputTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        DoorState.LocalMode = 0;
        DoorState.AnsiOn = 1;
        DoorState.LineCount = 1;
        DoorState.CurrentFore = 7;
        DoorState.CurrentBack = 0;
        DoorState.EmuFore = 15;
        DoorState.EmuBack = 0;
        DoorState.IdleLimitMinutes = 5;
        ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
    }

    // A fresh door and line for the next case of a table.
    void StartAgain() {
        TearDown();
        line = RecordingFossil{};
        SetUp();
    }

    // The cursor, window-relative.
    static int Column() { return ConsoleColumn(); }
    static int Row() { return ConsoleRow(); }

    // Fills every cell of the screen (all 25 rows) with ch in attr.
    static void FillScreen(char ch, uint8_t attr = 0x07) {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                VideoPutCell(column, row, static_cast<uint8_t>(ch), attr);
            }
        }
    }

    // A screen row as text padded with blanks to 80 columns.
    static std::string Row80(const std::string& text) {
        return text + std::string(kScreenColumns - text.size(), ' ');
    }
};
