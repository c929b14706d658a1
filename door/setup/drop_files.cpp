// The BBS's drop files. DORINFOn.DEF (n = node), DOOR.SYS and DOOR32.SYS are read line by
// line; the lines the door does not use are read past, lines after the last one used are
// not read. Nothing is ever written to them.
#include "door/setup/drop_files.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "door/call/exit_handler.h"
#include "door/setup/switches.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/line/line_target.h"
#include "platform/pc/dos_file.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"

namespace {

// DOOR.SYS grants at most this many minutes.
constexpr int32_t kDoorSysMaxMinutes = 999;

void SkipLines(TextFile& file, int count) {
    for (int i = 0; i < count; ++i) file.ReadLine();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A line rate in bits per second, all 32 bits of it (230400 and 460800 are rates too).
uint32_t RateFrom(const Text& text) {
    return static_cast<uint32_t>(WholeNumber(text));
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

// Some BBSes write line 5 as the bare rate ("57600"): without BAUD the rate is the run of
// digits the line begins with, after leading blanks.
Text LeadingDigits(std::string_view line) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return Text();
    std::size_t end = start;
    while (end < line.size() && IsDigit(line[end])) ++end;
    return Text(line.substr(start, end - start));
}

// Line 5 is "rate BAUD,settings". The rate is everything before the one character in
// front of BAUD, less one leading blank; "LOCAL BAUD" or a rate of 0 mean no caller.
void TakeDorinfoRate(const Text& line) {
    Text upper = UpperCase(line);
    std::size_t found = upper.view().find("BAUD");
    Text rate;
    if (found == std::string_view::npos) {
        rate = LeadingDigits(upper.view());
    } else {
        rate = Text(upper.view().substr(0, found < 2 ? 0 : found - 1));
        if (!rate.empty() && rate[0] == ' ') rate.Erase(0, 1);
    }
    DoorState.BaudRate = RateFrom(rate);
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

// BBSes bound to DOS 8.3 names write nodes 10 and up with one character after DORINFO:
// 0 for node 10, then A for 11 up to Z for 36.
bool OpenShortDorinfoName(TextFile& file) {
    constexpr uint8_t kFirstLetterNode = 11;
    constexpr uint8_t kLastLetterNode = kFirstLetterNode + ('Z' - 'A');
    const uint8_t node = DoorState.NodeNumber;
    char mark;
    if (node == 10) {
        mark = '0';
    } else if (node >= kFirstLetterNode && node <= kLastLetterNode) {
        mark = static_cast<char>('A' + (node - kFirstLetterNode));
    } else {
        return false;
    }
    return file.Open(DoorState.DropFilePath.view(),
                     (Text("DORINFO") + Text(std::string_view(&mark, 1)) + ".DEF").view());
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

// --- DOOR32.SYS ---

// Line 1, the connection: 0 local, 1 a serial line (a terminal device), 2 telnet (a
// socket). A higher number is a remote line handed over without telnet; below 1 (or not a
// number), local.
constexpr int32_t kDoor32Serial = 1;
constexpr int32_t kDoor32Telnet = 2;

// Line 2 is the caller's descriptor, inherited from the BBS: FOSSIL port 0 (COM1) is that
// line. The descriptor stays the BBS's: the driver gives its settings back and never closes
// it. FOSSIL_COM1 in the environment still names port 0's line when the sysop set it. A
// line that is no descriptor number (negative, or beyond what a number holds) is named as
// written, so that the refusal says what the BBS wrote.
//
// Telnet (type 2): the BBS has negotiated with the caller before it started the door, so
// the door offers nothing of its own and only answers what the caller's client asks, while
// still taking telnet commands out of what it types. Synchronet is the exception: it speaks
// telnet to the caller itself and hands socket doors a plain relay socket, although its
// DOOR32.SYS says telnet; there every byte is the caller's.
void NameDoor32Line(int32_t type, const Text& handle) {
    constexpr std::size_t kMaxQuoted = 40;
    LineTarget target;
    target.kind = LineTarget::Kind::Descriptor;
    target.telnet = type == kDoor32Telnet && !HostIsSynchronet();
    target.telnet_offers = false;
    int32_t number = 0;
    if (ParseWholeNumber(handle.view(), number) && number >= 0) {
        target.fd = number;
        SetFossilPortLine(0, target, "door32.sys");
        return;
    }
    target.fd = -1;
    SetFossilPortLine(
        0, target,
        "door32.sys line 2 \"" + std::string(handle.view().substr(0, kMaxQuoted)) + "\"");
}

// WWIV writes line 9 in seconds (253 minutes as 15180): whole minutes, rounded down, with
// the same ceiling.
int16_t Door32MinutesFromSeconds(const Text& line) {
    constexpr int32_t kSecondsPerMinute = 60;
    const int32_t minutes = WholeNumber(line) / kSecondsPerMinute;
    if (minutes > kDoorSysMaxMinutes) return kDoorSysMaxMinutes;
    return static_cast<int16_t>(minutes);
}

// Line 10: 0 plain text; 1 ANSI, and so is every higher value (AVATAR, RIP...).
uint8_t Door32GraphicsMode(int32_t emulation) {
    return emulation >= 1 ? 3 : 1;
}

}  // namespace

void ReadDorinfo() {
    Text node = IntToText(uint16_t{DoorState.NodeNumber});
    TextFile file;
    if (!file.Open(DoorState.DropFilePath.view(), (Text("DORINFO") + node + ".DEF").view()) &&
        !OpenShortDorinfoName(file)) {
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
    if (!file.Open(DoorState.DropFilePath.view(), "DOOR.SYS")) {
        DoorFatal("HEY! DOOR.SYS Can't be opened for input!");
    }
    DoorState.ComPort = DoorSysPort(file.ReadLine());
    DoorState.LocalMode = DoorState.ComPort == 0 ? 1 : 0;
    SkipLines(file, 3);
    DoorState.BaudRate = RateFrom(file.ReadLine());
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

void ReadDoor32Sys() {
    TextFile file;
    if (!file.Open(DoorState.DropFilePath.view(), "DOOR32.SYS")) {
        DoorFatal("HEY! DOOR32.SYS Can't be opened for input!");
    }
    const int32_t type = WholeNumber(file.ReadLine());
    const Text handle = file.ReadLine();
    DoorState.BaudRate = RateFrom(file.ReadLine());
    DoorState.BbsSoftware = file.ReadLine();
    SkipLines(file, 1);  // user record
    TakeDoorSysName(file.ReadLine());
    SkipLines(file, 1);  // alias
    DoorState.SecurityLevel = static_cast<int16_t>(WholeNumber(file.ReadLine()));
    const Text time_left = file.ReadLine();
    DoorState.MinutesAllowed =
        HostIsWwiv() ? Door32MinutesFromSeconds(time_left) : DoorSysMinutes(time_left);
    DoorState.GraphicsMode = Door32GraphicsMode(WholeNumber(file.ReadLine()));
    const int32_t node = WholeNumber(file.ReadLine());
    file.Close();

    if (!NodeSwitchGiven()) DoorState.NodeNumber = NodeNumberOrStop(node);
    // Type 0 is also how BBSes write a caller on standard input/output (Synchronet's
    // standard I/O, WWIV on Linux): a line the sysop named in FOSSIL_COM1 is the caller's.
    // Line 2 is not used then (WWIV writes its own socket's number there, not -1).
    if (type < kDoor32Serial && !FossilPortNamedInEnvironment(0)) {
        DoorState.LocalMode = 1;
        DoorState.ComPort = 0;
        return;
    }
    DoorState.LocalMode = 0;
    DoorState.ComPort = 1;  // COM1, FOSSIL port 0 once the drop-file step counts from 0
    if (type >= kDoor32Serial) NameDoor32Line(type, handle);
}
