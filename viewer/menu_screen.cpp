#include "viewer/menu_screen.h"

#include "door/call/key_input.h"
#include "door/output/ansi_control.h"
#include "door/output/pipe_writer.h"
#include "door/output/text_utils.h"
#include "platform/console.h"

namespace {

// The picture: a grey mailbox with its red flag up, on a brown post with a slanting brace.
// Each run of shade characters is dark at its left edge, medium inside and light at its
// right edge.
constexpr char kDarkShade = '\xB2';
constexpr char kMediumShade = '\xB1';
constexpr char kLightShade = '\xB0';

struct ShadeRun {
    uint8_t colour;       // pipe colour 1 to 15
    uint8_t first, last;  // screen columns
    uint8_t dark, light;  // cells of dark shade at the left, of light shade at the right
};

constexpr uint8_t kGrey = 7, kRed = 4, kBrown = 6;

constexpr ShadeRun Grey(uint8_t first, uint8_t last) {
    return {kGrey, first, last, 1, 1};
}
constexpr ShadeRun Red(uint8_t first, uint8_t last) {
    return {kRed, first, last, 1, 1};
}
constexpr ShadeRun Brown(uint8_t first, uint8_t last) {
    return {kBrown, first, last, 1, 1};
}

struct MenuRow {
    ShadeRun runs[3];
    uint8_t run_count;
    uint8_t text_column;  // 0: picture only
    const char* text;
};

constexpr MenuRow kMenuRows[] = {
    {{Grey(5, 20), Red(21, 25), Grey(26, 30)}, 3, 0, ""},
    {{Grey(4, 20), Red(21, 25), Grey(26, 31)}, 3, 36, "|11Quorbel - Ver|07 "},
    {{Grey(4, 24), {kRed, 25, 25, 1, 0}, Grey(26, 31)}, 3, 0, ""},
    {{Grey(4, 24), {kRed, 25, 25, 1, 0}, Grey(26, 31)},
     3,
     36,
     "|15Display's mailer history information for:|07"},
    {{Grey(4, 31)}, 1, 36, "|10FrontDoor|15, |10Intermail|15, |10and MainDoor|15.|07"},
    {{{kGrey, 4, 31, 0, 28}}, 1, 36, "|09Written by"},
    {{Brown(11, 15), Brown(20, 23)}, 2, 36, "|12A|04nselm |12T|04regarth|06"},
    {{Brown(11, 15), Brown(19, 22)}, 2, 36, "|08tregarth.example.net/quorbel|06"},
    {{Brown(11, 15), Brown(18, 20)}, 2, 0, ""},
    {{Brown(11, 17)}, 1, 0, ""},
    {{Brown(11, 15)}, 1, 29, "|04<|12I|04>|07nbound Traffic |06"},
    {{Brown(11, 15)}, 1, 29, "|04<|12O|04>|07utbound Traffic |06"},
    {{Brown(11, 15)}, 1, 29, "|04<|12Q|04>|07uit to BBS|06 "},
    {{Brown(11, 15)}, 1, 0, ""},
    {{Brown(11, 15)}, 1, 0, ""},
    {{Brown(11, 15)}, 1, 0, ""},
    {{Brown(11, 15)}, 1, 0, ""},
};

void AppendColourCode(Text& row, uint8_t colour) {
    row.Append('|');
    row.Append(static_cast<char>('0' + colour / 10));
    row.Append(static_cast<char>('0' + colour % 10));
}

// Blanks up to (not including) the given column; column counts the next free cell.
void PadTo(Text& row, int& column, int target) {
    for (; column < target; ++column) row.Append(' ');
}

void AppendRun(Text& row, int& column, const ShadeRun& run) {
    PadTo(row, column, run.first);
    AppendColourCode(row, run.colour);
    for (int cell = run.first; cell <= run.last; ++cell, ++column) {
        int from_left = cell - run.first;
        int from_right = run.last - cell;
        if (from_right < run.light) {
            row.Append(kLightShade);
        } else if (from_left < run.dark) {
            row.Append(kDarkShade);
        } else {
            row.Append(kMediumShade);
        }
    }
}

Text MenuRowText(const MenuRow& menu_row, bool first_row) {
    Text row;
    if (first_row) row.Append("|16");  // the picture stands on black
    int column = 1;
    for (int i = 0; i < menu_row.run_count; ++i) AppendRun(row, column, menu_row.runs[i]);
    if (menu_row.text_column != 0) {
        PadTo(row, column, menu_row.text_column);
        row.Append(menu_row.text);
    }
    return row;
}

// The spinner: a line turning clockwise.
constexpr char kSpinnerChars[] = {'\xB3', '/', '\xC4', '\\'};

}  // namespace

void ShowMenu() {
    DoorClearScreen();
    bool first_row = true;
    for (const MenuRow& menu_row : kMenuRows) {
        DoorWriteLn(MenuRowText(menu_row, first_row));
        first_row = false;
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
    const int column = ConsoleColumn();
    const int row = ConsoleRow();
    std::size_t turn = 0;
    do {
        DoorWrite(Text(std::string_view(&kSpinnerChars[turn], 1)));
        DoorGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
        ConsoleDelay(delay);
        DoorGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
        turn = (turn + 1) % std::size(kSpinnerChars);
    } while (!DoorKeyWaiting());
    return DoorGetKey();
}
