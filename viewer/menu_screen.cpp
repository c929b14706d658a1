#include "viewer/menu_screen.h"

#include "quorbel/ansi_control.h"
#include "quorbel/console.h"
#include "quorbel/door_state.h"
#include "quorbel/key_input.h"
#include "quorbel/pipe_writer.h"
#include "quorbel/text_utils.h"
#include "viewer/viewer_settings.h"

namespace {

// The picture: a grey mailbox with its red flag up, on a brown post with a slanting brace.
// Each run of shade cells (touching cells, whatever their colour) is dark at its left edge,
// medium inside and light at its right edge; the mailbox's bottom row is light shade only.
constexpr char kDarkShade = '\xB2';
constexpr char kMediumShade = '\xB1';
constexpr char kLightShade = '\xB0';

struct Segment {
    uint8_t colour;       // pipe colour 1 to 15
    uint8_t first, last;  // screen columns
};

constexpr uint8_t kGrey = 7, kRed = 4, kBrown = 6;

struct MenuRow {
    Segment segments[3];  // left to right
    uint8_t segment_count;
    bool light_only;
    uint8_t text_column;  // 0: picture only
    const char* text;
};

constexpr MenuRow kMenuRows[] = {
    {{{kGrey, 6, 20}, {kRed, 21, 25}, {kGrey, 26, 29}}, 3, false, 0, ""},
    {{{kGrey, 4, 20}, {kRed, 21, 25}, {kGrey, 26, 31}}, 3, false, 36, "|11Quorbel - Ver|07 "},
    {{{kGrey, 4, 24}, {kRed, 25, 25}, {kGrey, 26, 31}}, 3, false, 0, ""},
    {{{kGrey, 4, 24}, {kRed, 25, 25}, {kGrey, 26, 31}},
     3,
     false,
     36,
     "|15Display's mailer history information for:|07"},
    {{{kGrey, 4, 31}}, 1, false, 36, "|10FrontDoor|15, |10Intermail|15, |10and MainDoor|15.|07"},
    {{{kGrey, 4, 31}}, 1, true, 36, "|09Written by"},
    {{{kBrown, 11, 15}, {kBrown, 20, 23}}, 2, false, 36, "|12A|04nselm |12T|04regarth|06"},
    {{{kBrown, 11, 15}, {kBrown, 19, 22}}, 2, false, 36, "|08tregarth.example.net/quorbel|06"},
    {{{kBrown, 11, 15}, {kBrown, 18, 20}}, 2, false, 0, ""},
    {{{kBrown, 11, 17}}, 1, false, 0, ""},
    {{{kBrown, 11, 15}}, 1, false, 29, "|04<|12I|04>|07nbound Traffic |06"},
    {{{kBrown, 11, 15}}, 1, false, 29, "|04<|12O|04>|07utbound Traffic |06"},
    {{{kBrown, 11, 15}}, 1, false, 29, "|04<|12Q|04>|07uit to BBS|06 "},
    {{{kBrown, 11, 15}}, 1, false, 0, ""},
    {{{kBrown, 11, 15}}, 1, false, 0, ""},
    {{{kBrown, 11, 15}}, 1, false, 0, ""},
    {{{kBrown, 11, 15}}, 1, false, 0, ""},
};

bool IsPictureCell(const MenuRow& menu_row, int column) {
    for (int i = 0; i < menu_row.segment_count; ++i) {
        const Segment& segment = menu_row.segments[i];
        if (column >= segment.first && column <= segment.last) return true;
    }
    return false;
}

char ShadeAt(const MenuRow& menu_row, int column) {
    if (menu_row.light_only) return kLightShade;
    if (!IsPictureCell(menu_row, column - 1)) return kDarkShade;
    if (!IsPictureCell(menu_row, column + 1)) return kLightShade;
    return kMediumShade;
}

void AppendColourCode(Text& row, uint8_t colour) {
    row.Append('|');
    row.Append(static_cast<char>('0' + colour / 10));
    row.Append(static_cast<char>('0' + colour % 10));
}

// Blanks up to (not including) the target column; column counts the next free cell.
void PadTo(Text& row, int& column, int target) {
    for (; column < target; ++column) row.Append(' ');
}

Text MenuRowText(const MenuRow& menu_row, bool first_row) {
    Text row;
    if (first_row) row.Append("|16");  // the picture stands on black
    int column = 1;
    for (int i = 0; i < menu_row.segment_count; ++i) {
        const Segment& segment = menu_row.segments[i];
        PadTo(row, column, segment.first);
        AppendColourCode(row, segment.colour);
        for (; column <= segment.last; ++column) row.Append(ShadeAt(menu_row, column));
    }
    if (menu_row.text_column != 0) {
        PadTo(row, column, menu_row.text_column);
        row.Append(menu_row.text);
    }
    return row;
}

// The spinner: a line turning clockwise.
constexpr char kSpinnerChars[] = {'\xB3', '/', '\xC4', '\\'};

// On a line slower than this the spinner keeps under a quarter of what the line carries.
constexpr uint32_t kSlowLineBelow = 19200;
constexpr uint32_t kLineShare = 4;
constexpr uint32_t kBitsPerByte = 10;  // start bit, eight data bits, stop bit
// The widest spinner character on the line: three bytes on a UTF-8 line (box drawing).
constexpr uint32_t kWidestSpinnerBytes = 3;
constexpr uint32_t kMsPerSecond = 1000;

struct Spinner {
    uint8_t column, row;
    bool backspace;   // the short frame: the character and one backspace
    uint32_t stride;  // a frame every stride turns
    uint32_t pass;
    std::size_t turn;
};

// Fast lines (and the local screen alone): each turn the character and the cursor placed
// back, before and after the wait. Slow lines: the character and one backspace (the same
// picture), and on the slowest lines a frame only every few turns.
Spinner PlanSpinner(uint8_t delay) {
    Spinner spinner{
        static_cast<uint8_t>(ConsoleColumn()), static_cast<uint8_t>(ConsoleRow()), false, 1, 0, 0};
    const uint32_t rate = DoorState.BaudRate;
    if (DoorState.LocalMode != 0 || rate == 0 || rate >= kSlowLineBelow) return spinner;
    // A backspace cannot come back from the wrap after the window's last column.
    spinner.backspace = DoorState.AnsiOn != 0 && spinner.column < kScreenColumns;
    uint32_t frame_bytes = kWidestSpinnerBytes;
    if (spinner.backspace) {
        frame_bytes += 1;
    } else if (DoorState.AnsiOn != 0) {
        frame_bytes += 2 * CursorSequence(spinner.row, spinner.column, 'H').size();
    }
    // frame_bytes per stride x delay ms stays below rate / kBitsPerByte / kLineShare.
    const uint32_t turn_ms = delay == 0 ? 1 : delay;
    spinner.stride = 1 + frame_bytes * kBitsPerByte * kLineShare * kMsPerSecond / (rate * turn_ms);
    return spinner;
}

void TurnSpinner(Spinner& spinner, uint8_t delay) {
    const bool draw = spinner.pass == 0;
    spinner.pass = (spinner.pass + 1) % spinner.stride;
    if (draw) {
        DoorWrite(Text(std::string_view(&kSpinnerChars[spinner.turn], 1)));
        if (spinner.backspace) {
            DoorSend("\x08");
        } else {
            DoorGotoXY(spinner.column, spinner.row);
        }
        spinner.turn = (spinner.turn + 1) % std::size(kSpinnerChars);
    }
    ConsoleDelay(delay);
    if (draw && !spinner.backspace) DoorGotoXY(spinner.column, spinner.row);
}

}  // namespace

// With the statistics screen offered (line 11), its choice stands before the one that quits.
constexpr std::size_t kStatisticsChoiceRow = 12;  // row 13, from 0
constexpr const char* kStatisticsChoices[] = {"|04<|12S|04>|07tatistics |06",
                                              "|04<|12Q|04>|07uit to BBS|06 "};

void ShowMenu() {
    DoorClearScreen();
    const bool statistics = StatisticsOffered();
    for (std::size_t i = 0; i < std::size(kMenuRows); ++i) {
        MenuRow menu_row = kMenuRows[i];
        if (statistics && i >= kStatisticsChoiceRow && i < kStatisticsChoiceRow + 2) {
            menu_row.text_column = kMenuRows[kStatisticsChoiceRow].text_column;
            menu_row.text = kStatisticsChoices[i - kStatisticsChoiceRow];
        }
        DoorWriteLn(MenuRowText(menu_row, i == 0));
    }
    DoorGotoXY(51, 2);
    DoorWrite("|121|04.|121 |15DOS |1209|04.|1209|04.|1297|07");
    DoorGotoXY(1, 20);
    DoorWrite(CenterText("|12M|04ake |12y|04our |12s|04election |12p|04lease|15: "));
}

void PressEnter() {
    DoorGotoXY(1, 23);
    DoorWrite(CenterText("|12P|04ress |05<|12ENTER|05> |12t|04o |12c|04ontinue"));
    SpinWaitKey(40);
}

uint8_t SpinWaitKey(uint8_t delay) {
    Spinner spinner = PlanSpinner(delay);
    for (;;) {
        do {
            TurnSpinner(spinner, delay);
        } while (!DoorKeyWaiting());
        // No key: the sysop chatted with the caller, the screen is back, the spinner turns on.
        uint8_t key = 0;
        if (DoorTakeKey(key)) return key;
    }
}
