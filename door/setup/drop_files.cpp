// The BBS's drop files. DORINFOn.DEF (n = node) and DOOR.SYS are read line by line; the
// lines the door does not use are read past, lines after the last one used are not read.
#include "door/setup/drop_files.h"

#include <cstdint>
#include <string_view>

#include "door/call/exit_handler.h"
#include "door/output/text_utils.h"
#include "door/setup/door_state.h"
#include "platform/pc/dos_file.h"
#include "platform/pc/whole_number.h"

namespace {

// DOOR.SYS grants at most this many minutes.
constexpr int32_t kDoorSysMaxMinutes = 999;

void SkipLines(TextFile& file, int count) {
    for (int i = 0; i < count; ++i) file.ReadLine();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// --- DORINFOn.DEF ---

// Line 4 is "COMn": the fourth character is the port, COM0 is local. A line too short
// to hold a fourth character counts as port 0.
int16_t DorinfoPort(const Text& line) {
    constexpr std::size_t kPortDigit = 3;
    if (line.size() <= kPortDigit) return 0;
    char digit = line[kPortDigit];
    return IsDigit(digit) ? static_cast<int16_t>(digit - '0') : 0;
}

// Line 5 is "rate BAUD,settings". The rate is everything before the one character in
// front of BAUD, less one leading blank; "LOCAL BAUD" or a rate of 0 mean no caller.
void TakeDorinfoRate(const Text& line) {
    Text upper = UpperCase(line);
    std::size_t found = upper.view().find("BAUD");
    std::size_t rate_length = found == std::string_view::npos || found < 2 ? 0 : found - 1;
    Text rate(upper.view().substr(0, rate_length));
    if (!rate.empty() && rate[0] == ' ') rate.Erase(0, 1);
    DoorState.BaudRate = static_cast<uint16_t>(WholeNumber(rate));
    if (rate == "LOCA" || rate == "LOCAL" || DoorState.BaudRate == 0) DoorState.LocalMode = 1;
}

// One leading blank and every trailing blank go before a number line is converted.
int32_t DorinfoNumber(const Text& line) {
    Text trimmed = line;
    if (!trimmed.empty() && trimmed[0] == ' ') trimmed.Erase(0, 1);
    return WholeNumber(TrimRight(trimmed));
}

// Line 10: 0 plain text, 1 ANSI, 2 RIP; other codes are kept as they are.
uint8_t DorinfoGraphicsMode(uint8_t code) {
    switch (code) {
        case 0:
            return 1;
        case 1:
            return 3;
        case 2:
            return 5;
        default:
            return code;
    }
}

// --- DOOR.SYS ---

// Line 1 is "COMn:", COM0: is local. The three letters go; a port of two or more digits
// followed by the colon (or the line's end) is taken whole, otherwise the character after
// a one-digit port (the colon) is dropped and the rest converted.
int16_t DoorSysPort(const Text& line) {
    Text rest = line;
    rest.Erase(0, 3);
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    bool ends_port = digits == rest.size() || rest[digits] == ':';
    if (digits >= 2 && ends_port) {
        return static_cast<int16_t>(WholeNumber(rest.view().substr(0, digits)));
    }
    rest.Erase(1, 1);
    return static_cast<int16_t>(WholeNumber(rest));
}

// Line 10 is the full name. In capitals, the part before the first blank is the first
// name and every non-blank character after it the last name.
void TakeDoorSysName(const Text& line) {
    DoorState.UserName = line;
    DoorState.FirstName.Clear();
    DoorState.LastName.Clear();
    Text upper = UpperCase(line);
    std::size_t i = 0;
    for (; i < upper.size() && upper[i] != ' '; ++i) DoorState.FirstName += upper[i];
    for (; i < upper.size(); ++i) {
        if (upper[i] != ' ') DoorState.LastName += upper[i];
    }
}

int16_t DoorSysMinutes(const Text& line) {
    int32_t minutes = WholeNumber(line);
    if (minutes > kDoorSysMaxMinutes) return kDoorSysMaxMinutes;
    return static_cast<int16_t>(minutes);
}

// Line 20: exactly "GR" is ANSI, exactly "RIP" is RIP, everything else plain text.
uint8_t DoorSysGraphicsMode(const Text& line) {
    if (line == "GR") return 3;
    if (line == "RIP") return 5;
    return 1;
}

}  // namespace

void ReadDorinfo() {
    Text node = IntToText(uint16_t{DoorState.NodeNumber});
    TextFile file;
    if (!file.Open(DoorState.DropFilePath + "DORINFO" + node + ".DEF")) {
        DoorFatal(Text("HEY! DORINFO") + node + ".DEF Can't be opened for input!");
    }
    DoorState.LocalMode = 0;
    SkipLines(file, 3);
    DoorState.ComPort = DorinfoPort(file.ReadLine());
    if (DoorState.ComPort == 0) DoorState.LocalMode = 1;
    TakeDorinfoRate(file.ReadLine());
    SkipLines(file, 1);
    DoorState.FirstName = file.ReadLine();
    DoorState.LastName = file.ReadLine();
    DoorState.UserLocation = file.ReadLine();
    DoorState.GraphicsMode =
        DorinfoGraphicsMode(static_cast<uint8_t>(DorinfoNumber(file.ReadLine())));
    DoorState.SecurityLevel = static_cast<int16_t>(DorinfoNumber(file.ReadLine()));
    DoorState.MinutesAllowed = static_cast<int16_t>(DorinfoNumber(file.ReadLine()));
    file.Close();

    DoorState.UserName = DoorState.FirstName;
    if (!DoorState.LastName.empty()) DoorState.UserName += Text(" ") + DoorState.LastName;
    DoorState.FirstName = UpperCase(DoorState.FirstName);
    DoorState.LastName = UpperCase(DoorState.LastName);
}

void ReadDoorSys() {
    TextFile file;
    if (!file.Open(DoorState.DropFilePath + "DOOR.SYS")) {
        DoorFatal("HEY! DOOR.SYS Can't be opened for input!");
    }
    DoorState.ComPort = DoorSysPort(file.ReadLine());
    DoorState.LocalMode = DoorState.ComPort == 0 ? 1 : 0;
    SkipLines(file, 3);
    DoorState.BaudRate = static_cast<uint16_t>(WholeNumber(file.ReadLine()));
    SkipLines(file, 4);
    TakeDoorSysName(file.ReadLine());
    DoorState.UserLocation = file.ReadLine();
    DoorState.UserPhone = file.ReadLine();
    SkipLines(file, 2);
    DoorState.SecurityLevel = static_cast<int16_t>(WholeNumber(file.ReadLine()));
    SkipLines(file, 3);
    DoorState.MinutesAllowed = DoorSysMinutes(file.ReadLine());
    DoorState.GraphicsMode = DoorSysGraphicsMode(file.ReadLine());
    file.Close();
}
