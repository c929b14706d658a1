// Guess the Number: a small door on the Quorbel door kit. The caller guesses a number from
// 1 to 100 in seven tries; the kit does the rest (the drop file, the caller's line, colours,
// the time limit, Alt-C chat and Alt-H hang-up at the sysop's keyboard, the status line).
#include <quorbel/door.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr int kTries = 7;

// What number-door /? shows on the sysop's screen.
constexpr const char* kHelpScreen[] = {
    "Guess the Number - a door on the Quorbel door kit",
    "",
    "/Nx  node x           /Dpath  the drop file's directory",
    "/L   local mode       /B#     a locked rate",
    nullptr,
};

void ShowMenu() {
    DoorClearScreen();
    DoorWriteLn(CenterText("|14Guess the Number"));
    DoorNewLine();
    DoorWriteLn(Text("|07Welcome, |15") + DoorState.FirstName + "|07!");
    DoorNewLine();
    DoorWriteLn("|11(G)|07 Guess a number from 1 to 100");
    DoorWriteLn("|11(T)|07 Time left");
    DoorWriteLn("|11(Q)|07 Back to the BBS");
    DoorNewLine();
    DoorWrite("|10Your choice: |15");
}

// A number of up to three digits, typed and echoed; Enter ends it.
int ReadNumber() {
    Text typed;
    for (;;) {
        const uint8_t key = DoorGetKey();  // the time limit and the sysop's keys work here
        if (key == '\r') return WholeNumber(typed);
        if (key == '\b' && !typed.empty()) {
            typed.Truncate(typed.size() - 1);
            DoorSend("\b \b");
        } else if (key >= '0' && key <= '9' && typed.size() < 3) {
            typed += static_cast<char>(key);
            DoorSend(Text(std::string_view(&typed[typed.size() - 1], 1)));
        }
    }
}

void PlayOnce() {
    const int secret = static_cast<int>(std::time(nullptr) % 100) + 1;
    DoorNewLine();
    for (int round = 1; round <= kTries; ++round) {
        DoorWrite(Text("|07Guess ") + IntToText(static_cast<int16_t>(round)) + ": |15");
        const int guess = ReadNumber();
        DoorNewLine();
        if (guess == secret) {
            DoorWriteLn("|10Right!  Well done.");
            break;
        }
        DoorWriteLn(guess < secret ? "|12Higher..." : "|12Lower...");
        if (round == kTries) {
            DoorWriteLn(Text("|07It was |15") + IntToText(static_cast<int16_t>(secret)));
        }
    }
    DoorWrite("|08Press a key.");
    DoorGetKey();
}

void DoorMain() {
    DoorDefaults();
    DoorState.ConfigFileName = "number.cfg";
    DoorState.ProgramName = "Guess the Number";
    DoorState.HelpScreen = kHelpScreen;
    DoorStart();
    DoorState.OutOfTimeText = "|12Your time is up.  Back to the BBS!";
    for (;;) {
        ShowMenu();
        const uint8_t key = DoorGetKey();
        if (key == 'g' || key == 'G') {
            PlayOnce();
        } else if (key == 't' || key == 'T') {
            DoorNewLine();
            DoorWrite(Text("|07You have |15") + IntToText(DoorMinutesLeft()) +
                      "|07 minutes left.  Press a key.");
            DoorGetKey();
        } else if (key == 'q' || key == 'Q') {
            break;
        }
    }
    DoorClearScreen();
    DoorWriteLn("|11Thanks for playing!");
    Halt(0);  // the kit's exit chain ends the call (exit code 0)
}

}  // namespace

int main(int argc, char** argv) {
    return RunProgram(argc, argv, DoorMain);
}
