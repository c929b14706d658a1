// The door configuration file: BBS name, sysop's name, drop-file kind and locked rate on
// lines 1 to 4. The viewer reads its own settings from later lines of the same file.
#include "door/setup/config_file.h"

#include <cstdint>
#include <string_view>

#include "door/call/door_log.h"
#include "door/call/exit_handler.h"
#include "door/setup/switches.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "quorbel/text_utils.h"

namespace {

// The pause that leaves a configuration error readable before the BBS takes the screen.
constexpr uint32_t kErrorPauseMs = 2000;
constexpr uint8_t kLightRed = 12;

struct DropFileKindText {
    std::string_view text;
    uint8_t kind;
};
constexpr DropFileKindText kDropFileKinds[] = {
    {"LOCAL", kDropFileLocal},
    {"DOOR.SYS", kDropFileDoorSys},
    {"DORINFO.DEF", kDropFileDorinfo},
    {"DOOR32.SYS", kDropFileDoor32},
};

struct LockedRateText {
    std::string_view text;
    uint32_t rate;
};
// Matched as exact text: "02400" or "2400.0" are not rates.
constexpr LockedRateText kLockedRates[] = {
    {"0", 0},         {"2400", 2400},   {"4800", 4800},   {"9600", 9600},
    {"19200", 19200}, {"38400", 38400}, {"57600", 57600}, {"115200", 115200},
};

// Two lines in light red with a bell on the local console only, a pause, exit code 1.
[[noreturn]] void ConfigError(const Text& first_line, const Text& second_line) {
    ConsoleSetFore(kLightRed);
    ConsoleWrite("\x07");
    ConsoleWrite(first_line);
    ConsoleLineEnd();
    ConsoleWrite(second_line);
    ConsoleLineEnd();
    ReportIfScreenUnseen(first_line.str() + " " + second_line.str());
    DoorState.EndReason = kEndFatal;
    DoorLogError(first_line.str() + " " + second_line.str());
    ConsoleDelay(kErrorPauseMs);
    Halt(1);
}

void TakeSysopName(const Text& line) {
    Text rest = Trim(line);
    DoorState.SysopFirstName = SplitAt(' ', rest);
    DoorState.SysopLastName = rest;
}

void TakeDropFileKind(const Text& line) {
    Text kind = UpperCase(Trim(line));
    for (const auto& entry : kDropFileKinds) {
        if (kind == entry.text) {
            DoorState.DropFileKind = entry.kind;
            return;
        }
    }
    ConfigError(Text("The Drop file type you specified, \x22") + kind + "\x22, is not valid!",
                "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.");
}

void TakeLockedRate(const Text& line) {
    Text rate = Trim(line);
    for (const auto& entry : kLockedRates) {
        if (rate == entry.text) {
            DoorState.LockedBaud = entry.rate;
            return;
        }
    }
    ConfigError(
        Text("BPS Rate in config file, \x22") + DoorState.ConfigFileName + "\x22, is not valid!",
        "Valid rates are: 2400, 4800, 9600, 19200, 38400, 57600, and 115200.");
}

}  // namespace

void DoorReadConfig() {
    DoorState.SysopFirstName.Clear();
    DoorState.SysopLastName.Clear();
    DoorState.BbsName.Clear();
    DoorState.DropFileKind = kDropFileLocal;
    DoorState.LockedBaud = 0;

    TextFile file;
    if (!file.Open(DoorState.ConfigFileName)) {
        ConsoleSetFore(kLightRed);
        DoorFatal(Text("HEY! Can't Load \x22") + DoorState.ConfigFileName +
                  "\x22, which is the Config File!");
    }
    Text bbs_name = file.ReadLine();
    Text sysop_name = file.ReadLine();
    Text drop_file_kind = file.ReadLine();
    Text locked_rate = file.ReadLine();

    DoorState.BbsName = Trim(bbs_name);
    TakeSysopName(sysop_name);
    // The drop-file kind is checked first: with both lines wrong only its report shows.
    TakeDropFileKind(drop_file_kind);
    TakeLockedRate(locked_rate);
    file.Close();

    // The switches come last so that they override the file.
    DoorParseSwitches();
}
