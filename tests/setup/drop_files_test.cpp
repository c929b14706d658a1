/*
 * Checks the readers of the three drop file kinds, ReadDorinfo, ReadDoorSys and ReadDoor32Sys,
 * without the rest of the start-up. A test writes a file into the test directory, calls the reader
 * and compares the global DoorState; most rules are laid down as tables of one line's text and the
 * value it must give. Ports count from 1 here, with 0 for a local call; the step to the driver's
 * numbering from 0 comes later. A file that cannot be opened must halt with code 1 and a message.
 * The DOOR32.SYS tests also follow the handed-over descriptor into the Linux driver.
 */
#include "door/setup/drop_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/command_line.h"
#include "platform/pc/exit_chain.h"
#include "setup/setup_support.h"

namespace {

class DropFilesTest : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The readers are called directly, so the node that start-up would have set is given here;
        // ReadDorinfo builds its file name from it.
        DoorState.NodeNumber = 1;
    }

    // A DORINFO1.DEF whose lines 4, 5, 7 to 12 are given; the rest as a BBS writes them.
    void WriteDorinfo(const std::string& port, const std::string& rate,
                      const std::string& first = "JOHN", const std::string& last = "PUBLIC",
                      const std::string& graphics = "1", const std::string& security = "110",
                      const std::string& minutes = "45") {
        WriteFile("DORINFO1.DEF",
                  DosLines({"QUORBEL TEST BBS", "SAM", "SYSOP", port, rate, "0", first, last,
                            "SPRINGFIELD, IL", graphics, security, minutes, "-1"}));
    }

    // A DOOR.SYS with lines 1, 5, 10, 15, 19 and 20 given, 52 lines in all.
    void WriteDoorSys(const std::string& port, const std::string& rate, const std::string& name,
                      const std::string& security, const std::string& minutes,
                      const std::string& graphics) {
        // Index n holds line n + 1. Lines not set below are "0", so a reader that takes the wrong
        // line gets a 0 instead of the expected value.
        std::vector<std::string> lines(52, "0");
        lines[0] = port;
        lines[4] = rate;
        lines[9] = name;
        lines[10] = "Springfield, IL";
        lines[11] = "217-555-0142";
        lines[14] = security;
        lines[18] = minutes;
        lines[19] = graphics;
        std::string text;
        for (const auto& each : lines) text += each + "\r\n";
        WriteFile("DOOR.SYS", text);
    }
    // Writes a valid remote call with one line replaced. The arrays values and numbers run in
    // parallel and follow the parameter order of WriteDoorSys; a number not in the list, such as
    // 7, changes nothing and writes the standard file.
    void WriteDoorSysLine(int number, const std::string& value) {
        std::string values[] = {"COM1:", "19200", "John Smith", "100", "60", "GR"};
        int numbers[] = {1, 5, 10, 15, 19, 20};
        for (int i = 0; i < 6; ++i) {
            if (numbers[i] == number) values[i] = value;
        }
        WriteDoorSys(values[0], values[1], values[2], values[3], values[4], values[5]);
    }
};

// --- DORINFOn.DEF ---

TEST_F(DropFilesTest, ReadsADorinfoAsBbsPackagesWriteIt) {
    // The fixture covers all fields at once. The name is in capitals already, so the change to
    // capitals is left to the name table below.
    CopyFixture("DORINFO1.DEF", "DORINFO1.DEF");
    ReadDorinfo();
    EXPECT_EQ(DoorState.ComPort, 1);
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(DoorState.BaudRate, 19200);
    EXPECT_EQ(DoorState.FirstName, "JOHN");
    EXPECT_EQ(DoorState.LastName, "PUBLIC");
    EXPECT_EQ(DoorState.UserName, "JOHN PUBLIC");
    EXPECT_EQ(DoorState.UserLocation, "SPRINGFIELD, IL");
    EXPECT_EQ(DoorState.GraphicsMode, 3);
    EXPECT_EQ(DoorState.SecurityLevel, 110);
    EXPECT_EQ(DoorState.MinutesAllowed, 45);
}

TEST_F(DropFilesTest, DorinfoPortIsTheFourthCharacterOfLine4) {
    struct Case {
        std::string line;
        int16_t port;
        uint8_t local;
    };
    // One character decides, so "COM23" gives port 2 and not 23. Anything but a digit from 1 to 9
    // in that place means port 0 and a local call.
    const Case cases[] = {
        {"COM1", 1, 0},
        {"COM2", 2, 0},
        {"COM9", 9, 0},
        {"com3", 3, 0},
        {"COM0", 0, 1},
        {"COMX", 0, 1},
        {"COM ", 0, 1},
        {"COM23", 2, 0},
        // Too short to hold a port: local, nothing read past the line.
        {"COM", 0, 1},
        {"C", 0, 1},
        {"", 0, 1},
    };
    for (const auto& c : cases) {
        WriteDorinfo(c.line, "19200 BAUD,N,8,1");
        ReadDorinfo();
        EXPECT_EQ(DoorState.ComPort, c.port) << c.line;
        EXPECT_EQ(DoorState.LocalMode, c.local) << c.line;
    }
}

TEST_F(DropFilesTest, DorinfoRateRule) {
    struct Case {
        std::string line;
        uint32_t rate;
        uint8_t local;
    };
    const Case cases[] = {
        {"2400 BAUD,N,8,1", 2400, 0},
        {"115200 BAUD,N,8,1", 115200, 0},
        {"19200 baud,n,8,1", 19200, 0},
        {" 9600 BAUD,N,8,1", 9600, 0},
        {"2400BAUD", 240, 0},
        {"0 BAUD,N,8,1", 0, 1},
        {"LOCAL BAUD", 0, 1},
        {"LOCALBAUD", 0, 1},
        {"2400  BAUD,N,8,1", 0, 1},
        {"BAUD", 0, 1},
        {"1BAUD", 0, 1},
        // All 32 bits of the rate: nothing wraps to another rate or to 0.
        {"65536 BAUD", 65536, 0},
        {"230400 BAUD,N,8,1", 230400, 0},
        {"460800 BAUD,N,8,1", 460800, 0},
        // Without BAUD, the number the line begins with (some BBSes write the bare rate).
        {"57600", 57600, 0},
        {"19200", 19200, 0},
        {"2400 ", 2400, 0},
        {"  9600", 9600, 0},
        {"38400,N,8,1", 38400, 0},
        {"115200", 115200, 0},
        {"460800", 460800, 0},
        {"0", 0, 1},
        {"LOCAL", 0, 1},
        {"local", 0, 1},
        {"", 0, 1},
        {"   ", 0, 1},
        {"99999999999", 0, 1},
    };
    for (const auto& c : cases) {
        WriteDorinfo("COM1", c.line);
        ReadDorinfo();
        EXPECT_EQ(DoorState.BaudRate, c.rate) << c.line;
        EXPECT_EQ(DoorState.LocalMode, c.local) << c.line;
    }
}

TEST_F(DropFilesTest, DorinfoGraphicsCode) {
    struct Case {
        std::string line;
        uint8_t mode;
    };
    // Blanks around the digit are ignored, and text that is no whole number counts as code 0,
    // which is mode 1. Only the low 8 bits of the code are used: 258 - 256 = 2, hence mode 5.
    const Case cases[] = {{"0", 1},   {"1", 3}, {"2", 5}, {"3", 3},   {"7", 7},
                          {" 1 ", 3}, {"A", 1}, {"", 1},  {"258", 5}, {"1.0", 1}};
    for (const auto& c : cases) {
        WriteDorinfo("COM1", "2400 BAUD", "JOHN", "PUBLIC", c.line);
        ReadDorinfo();
        EXPECT_EQ(DoorState.GraphicsMode, c.mode) << c.line;
    }
}

TEST_F(DropFilesTest, DorinfoSecurityAndMinutesKeepTheirLow16Bits) {
    struct Case {
        std::string line;
        int16_t value;
    };
    const Case cases[] = {{"45", 45},     {"  45  ", 45}, {"-5", -5}, {"70000", 4464},
                          {"1500", 1500}, {"x", 0},       {"", 0},    {"4 5", 0}};
    for (const auto& c : cases) {
        WriteDorinfo("COM1", "2400 BAUD", "JOHN", "PUBLIC", "1", c.line, c.line);
        ReadDorinfo();
        EXPECT_EQ(DoorState.SecurityLevel, c.value) << c.line;
        EXPECT_EQ(DoorState.MinutesAllowed, c.value) << c.line;
    }
}

// UserName is first name, one blank and last name with their own blanks kept, so "John " and "
// Smith " end up three blanks apart. An empty last name adds no blank. FirstName and LastName are
// changed to capitals, UserName is not.
TEST_F(DropFilesTest, DorinfoJoinsTheNameAsTheFileGaveIt) {
    struct Case {
        std::string first, last, user, first_caps, last_caps;
    };
    const Case cases[] = {
        {"John", "Smith", "John Smith", "JOHN", "SMITH"},
        {"John ", " Smith ", "John   Smith ", "JOHN ", " SMITH "},
        {"Cher", "", "Cher", "CHER", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        WriteDorinfo("COM1", "2400 BAUD", c.first, c.last);
        ReadDorinfo();
        EXPECT_EQ(DoorState.UserName, c.user) << c.first << "|" << c.last;
        EXPECT_EQ(DoorState.FirstName, c.first_caps);
        EXPECT_EQ(DoorState.LastName, c.last_caps);
    }
}

// Node, drive and directory work together: C: leads to the test directory through DOOR_DRIVE_C,
// and the name DORINFO2.DEF is matched to a file in small letters. DropFilePath is given as the
// start-up stores it, with its closing backslash.
TEST_F(DropFilesTest, DorinfoIsNamedByTheNodeInTheDropFileDirectory) {
    setenv("DOOR_DRIVE_C", dir_.c_str(), 1);
    WriteFile("bbs/dorinfo2.def", DosLines({"BBS", "SAM", "SYSOP", "COM2", "9600 BAUD,N,8,1", "0",
                                            "JANE", "DOE", "HERE", "1", "20", "30"}));
    DoorState.NodeNumber = 2;
    DoorState.DropFilePath = "C:\\bbs\\";
    ReadDorinfo();
    EXPECT_EQ(DoorState.FirstName, "JANE");
    EXPECT_EQ(DoorState.ComPort, 2);
}

TEST_F(DropFilesTest, NodesFrom10AlsoFindTheOneCharacterName) {
    struct Case {
        uint8_t node;
        std::string file;  // the only DORINFO file there
        bool found;
    };
    // The single character runs from 0 for node 10 and A for node 11 to Z for node 36, as 11 + 25
    // = 36. Node 37 would come to the character after Z, a bracket, and must not be tried. Nodes
    // below 10 have only the decimal name.
    const Case cases[] = {
        {10, "DORINFO0.DEF", true},  {11, "DORINFOA.DEF", true},  {11, "dorinfoa.def", true},
        {12, "DORINFOB.DEF", true},  {36, "DORINFOZ.DEF", true},  {10, "DORINFO10.DEF", true},
        {37, "DORINFO[.DEF", false}, {11, "DORINFO0.DEF", false}, {1, "DORINFOA.DEF", false},
    };
    for (const auto& c : cases) {
        // Leaves one file per row, or a name from an earlier row could be the one that is found.
        std::filesystem::remove_all(dir_ / "bbs");
        WriteFile("bbs/" + c.file, DosLines({"BBS", "SAM", "SYSOP", "COM1", "9600 BAUD,N,8,1", "0",
                                             "JANE", "DOE", "HERE", "1", "20", "30"}));
        DoorState.NodeNumber = c.node;
        DoorState.DropFilePath = "bbs\\";
        // Without this, JANE from the row before would pass for a successful read.
        DoorState.FirstName.Clear();
        if (c.found) {
            ReadDorinfo();
            EXPECT_EQ(DoorState.FirstName, "JANE") << c.file;
        } else {
            // The message names the decimal file, looked for first.
            std::string message = "HEY! DORINFO" + std::to_string(c.node) + ".DEF Can't";
            EXPECT_HALT(ReadDorinfo(), 1);
            EXPECT_GT(RowWith(message), 0) << c.file << "\n" << ScreenText();
        }
    }
}

TEST_F(DropFilesTest, TheDecimalDorinfoNameComesFirst) {
    WriteFile("DORINFO11.DEF",
              DosLines({"BBS", "SAM", "SYSOP", "COM1", "9600 BAUD", "0", "DECIMAL"}));
    WriteFile("DORINFOA.DEF", DosLines({"BBS", "SAM", "SYSOP", "COM1", "9600 BAUD", "0", "SHORT"}));
    DoorState.NodeNumber = 11;
    ReadDorinfo();
    EXPECT_EQ(DoorState.FirstName, "DECIMAL");
}

// The message gives the bare file name; the last check makes sure the directory is not shown with
// it.
TEST_F(DropFilesTest, MissingDorinfoIsFatalWithoutTheDirectory) {
    setenv("DOOR_DRIVE_C", dir_.c_str(), 1);
    DoorState.NodeNumber = 2;
    DoorState.DropFilePath = "C:\\BBS\\";
    EXPECT_HALT(ReadDorinfo(), 1);
    EXPECT_GT(RowWith("HEY! DORINFO2.DEF Can't be opened for input!"), 0) << ScreenText();
    EXPECT_EQ(RowWith("BBS\\"), 0);
}

// --- DOOR.SYS ---

TEST_F(DropFilesTest, ReadsAFullDoorSysAsBbsPackagesWriteIt) {
    // The name has three words: the first becomes FirstName and the other two are joined to
    // "QPUBLIC". The capitals are this reader's result; after a full DoorStart the last name is in
    // small letters.
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    ReadDoorSys();
    EXPECT_EQ(DoorState.ComPort, 2);
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(DoorState.BaudRate, 38400);
    EXPECT_EQ(DoorState.UserName, "John Q Public");
    EXPECT_EQ(DoorState.FirstName, "JOHN");
    EXPECT_EQ(DoorState.LastName, "QPUBLIC");
    EXPECT_EQ(DoorState.UserLocation, "Springfield, IL");
    EXPECT_EQ(DoorState.UserPhone, "217-555-0142");
    EXPECT_EQ(DoorState.SecurityLevel, 110);
    EXPECT_EQ(DoorState.MinutesAllowed, 45);
    EXPECT_EQ(DoorState.GraphicsMode, 3);
}

TEST_F(DropFilesTest, DoorSysPortFromLine1) {
    struct Case {
        std::string line;
        int16_t port;
        uint8_t local;
    };
    // A colon is accepted only as the very last character: "COM1: " has a blank after it, does not
    // convert and is local. The digits in "COM99999999999:" are too large to convert and give port
    // 0 as well.
    const Case cases[] = {
        {"COM1:", 1, 0},
        {"COM2:", 2, 0},
        {"COM4", 4, 0},
        {"COM0:", 0, 1},
        // Two-digit ports are taken whole (the colon no longer stands second).
        {"COM10:", 10, 0},
        {"COM16:", 16, 0},
        {"COM99:", 99, 0},
        {"COM10", 10, 0},
        {"COM00:", 0, 1},
        // Anything else that does not convert is port 0: local.
        {"COM1: ", 0, 1},
        {"COMX:", 0, 1},
        {"COM", 0, 1},
        {"", 0, 1},
        {"LOCAL", 0, 1},
        {"COM99999999999:", 0, 1},
    };
    for (const auto& c : cases) {
        WriteDoorSysLine(1, c.line);
        ReadDoorSys();
        EXPECT_EQ(DoorState.ComPort, c.port) << c.line;
        EXPECT_EQ(DoorState.LocalMode, c.local) << c.line;
    }
}

TEST_F(DropFilesTest, DoorSysNameSplitDropsFurtherBlanks) {
    struct Case {
        std::string line, first, last;
    };
    // The name is split at the first blank, and every blank after that is dropped, so "Mary Ann
    // Smith" gives "ANNSMITH". A blank at the very start leaves the first name empty. Only the
    // letters a to z become capitals; the bytes 0x94 and 0x81 stay as they are. UserName keeps the
    // line unchanged.
    const Case cases[] = {
        {"John Smith", "JOHN", "SMITH"},
        {"Mary Ann Smith", "MARY", "ANNSMITH"},
        {" John Smith", "", "JOHNSMITH"},
        {"John  Smith  ", "JOHN", "SMITH"},
        {"Cher", "CHER", ""},
        {"", "", ""},
        {"J\x94rg M\x81ller", "J\x94RG", "M\x81LLER"},
    };
    for (const auto& c : cases) {
        WriteDoorSysLine(10, c.line);
        ReadDoorSys();
        EXPECT_EQ(DoorState.UserName, c.line);
        EXPECT_EQ(DoorState.FirstName, c.first) << c.line;
        EXPECT_EQ(DoorState.LastName, c.last) << c.line;
    }
}

// This reader applies the ceiling of 999 itself, unlike ReadDorinfo. A blank before the number is
// accepted but one after it makes the value 0. Negative minutes pass, cut to 16 bits: -70000 +
// 65536 = -4464.
TEST_F(DropFilesTest, DoorSysNumbersAndTheMinuteCeiling) {
    struct Case {
        std::string line;
        int16_t minutes;
    };
    const Case cases[] = {{"60", 60},        {"999", 999},      {"1000", 999}, {"1440", 999},
                          {"-5", -5},        {"60 ", 0},        {" 60", 60},   {"", 0},
                          {"-70000", -4464}, {"99999999999", 0}};
    for (const auto& c : cases) {
        WriteDoorSysLine(19, c.line);
        ReadDoorSys();
        EXPECT_EQ(DoorState.MinutesAllowed, c.minutes) << c.line;
    }
    // The rate keeps all 32 bits: 230400 is not 33792 (38400 on the line), 460800 not 2048.
    for (const uint32_t rate : {115200u, 230400u, 460800u, 921600u}) {
        WriteDoorSysLine(5, std::to_string(rate));
        ReadDoorSys();
        EXPECT_EQ(DoorState.BaudRate, rate);
    }
    // The security level is kept in 16 bits with a sign, so 65535 turns into 65535 - 65536 = -1.
    WriteDoorSysLine(15, "65535");
    ReadDoorSys();
    EXPECT_EQ(DoorState.SecurityLevel, -1);
}

// No trimming and no change of case: only exactly "GR" gives mode 3 and exactly "RIP" mode 5.
// Everything else, an empty line included, is plain text, mode 1.
TEST_F(DropFilesTest, DoorSysGraphicsModeIsExactText) {
    struct Case {
        std::string line;
        uint8_t mode;
    };
    const Case cases[] = {{"GR", 3},  {"RIP", 5}, {"gr", 1}, {"GR ", 1},
                          {" GR", 1}, {"NG", 1},  {"7E", 1}, {"", 1}};
    for (const auto& c : cases) {
        WriteDoorSysLine(20, c.line);
        ReadDoorSys();
        EXPECT_EQ(DoorState.GraphicsMode, c.mode) << c.line;
    }
}

TEST_F(DropFilesTest, DoorSysInSmallLettersIsFound) {
    WriteFile("door.sys", DosLines({"COM1:", "0", "0", "0", "2400", "", "", "", "", "Al Bo"}));
    ReadDoorSys();
    EXPECT_EQ(DoorState.BaudRate, 2400);
    EXPECT_EQ(DoorState.FirstName, "AL");
}

// The directory does not exist at all, which must end the same way as a directory without the
// file.
TEST_F(DropFilesTest, MissingDoorSysIsFatal) {
    DoorState.DropFilePath = "NOWHERE\\";
    EXPECT_HALT(ReadDoorSys(), 1);
    EXPECT_GT(RowWith("HEY! DOOR.SYS Can't be opened for input!"), 0) << ScreenText();
}

// --- DOOR32.SYS ---

// The eleven lines of a DOOR32.SYS as a BBS writes it; a test changes one line.
std::vector<std::string> Door32Lines() {
    return {"2",  "7", "38400", "Mystic BBS 1.12", "1", "John Q Public", "Johnny", "110",
            "45", "1", "3"};
}

// Adds helpers for DOOR32.SYS to the fixture and keeps FOSSIL_COM1 out of the tests that do not
// set it.
class Door32Test : public DropFilesTest {
  protected:
    void SetUp() override {
        DropFilesTest::SetUp();
        // FOSSIL_COM1 takes precedence over the descriptor in the file and turns a type 0 call
        // into a remote one, so a value from outside would change the results.
        unsetenv("FOSSIL_COM1");
    }
    void WriteDoor32(const std::vector<std::string>& lines,
                     const std::string& name = "door32.sys") {
        std::string text;
        for (const auto& each : lines) text += each + "\r\n";
        WriteFile(name, text);
    }
    void WriteDoor32Line(int number, const std::string& value) {
        std::vector<std::string> lines = Door32Lines();
        // Lines count from 1 and there are eleven; 0 or 12 would index outside the vector.
        lines[static_cast<std::size_t>(number - 1)] = value;
        WriteDoor32(lines);
    }
};

TEST_F(Door32Test, ReadsADoor32AsBbsPackagesWriteIt) {
    WriteDoor32(Door32Lines());
    ReadDoor32Sys();
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(DoorState.ComPort, 1);  // COM1: FOSSIL port 0 after the drop-file step
    EXPECT_EQ(DoorState.BaudRate, 38400);
    EXPECT_EQ(DoorState.UserName, "John Q Public");
    EXPECT_EQ(DoorState.FirstName, "JOHN");
    EXPECT_EQ(DoorState.LastName, "QPUBLIC");
    EXPECT_EQ(DoorState.SecurityLevel, 110);
    EXPECT_EQ(DoorState.MinutesAllowed, 45);
    EXPECT_EQ(DoorState.GraphicsMode, 3);
    EXPECT_EQ(DoorState.NodeNumber, 3);
    // The reader only notes the descriptor for port 0. That it is not open comes out when the
    // driver is asked about the port, and the text then names the file the number came from.
    EXPECT_EQ(FossilInitProblem(0), "descriptor 7 from door32.sys is not open");
}

TEST_F(Door32Test, EachLineByItsRule) {
    struct Case {
        int line;
        std::string value;
        int expected;
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in the table.
    // They read the global DoorState when called, which is after the reader has run.
    auto local = [] { return int{DoorState.LocalMode}; };
    auto rate = [] { return static_cast<int>(DoorState.BaudRate); };
    auto security = [] { return int{DoorState.SecurityLevel}; };
    auto minutes = [] { return int{DoorState.MinutesAllowed}; };
    auto graphics = [] { return int{DoorState.GraphicsMode}; };
    auto node = [] { return int{DoorState.NodeNumber}; };
    const struct {
        Case c;
        int (*field)();
    } cases[] = {
        {{1, "0", 1}, local},          {{1, "1", 0}, local},         {{1, "2", 0}, local},
        {{1, "3", 0}, local},          {{1, "-1", 1}, local},        {{1, "x", 1}, local},
        {{1, "", 1}, local},           {{1, "2 ", 1}, local},        {{1, " 2", 0}, local},
        {{3, "115200", 115200}, rate}, {{3, "", 0}, rate},           {{3, "57600x", 0}, rate},
        {{3, "460800", 460800}, rate}, {{8, "65535", -1}, security}, {{8, "x", 0}, security},
        {{9, "1440", 999}, minutes},   {{9, "999", 999}, minutes},   {{9, "-5", -5}, minutes},
        {{9, "60 ", 0}, minutes},      {{9, "", 0}, minutes},        {{10, "0", 1}, graphics},
        {{10, "1", 3}, graphics},      {{10, "4", 3}, graphics},     {{10, "2", 3}, graphics},
        {{10, "-1", 1}, graphics},     {{10, "", 1}, graphics},      {{10, "ANSI", 1}, graphics},
        {{11, "11", 11}, node},        {{11, "255", 255}, node},     {{11, "", 0}, node},
        {{11, "x", 0}, node},
    };
    for (const auto& each : cases) {
        WriteDoor32Line(each.c.line, each.c.value);
        ReadDoor32Sys();
        EXPECT_EQ(each.field(), each.c.expected) << "line " << each.c.line << ": " << each.c.value;
    }
}

TEST_F(Door32Test, ALocalCallNamesNoLine) {
    WriteDoor32Line(1, "0");
    ReadDoor32Sys();
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_EQ(DoorState.ComPort, 0);
    EXPECT_EQ(FossilInitProblem(0), "no caller's line for COM1: set FOSSIL_COM1 (see README)");
}

// Type 0 with FOSSIL_COM1 set: a caller on the line the sysop named (standard I/O).
TEST_F(Door32Test, ALocalTypeWithANamedLineIsACall) {
    // The type in the file says local, so only this variable can account for LocalMode 0 and port
    // 1 below.
    setenv("FOSSIL_COM1", "stdio", 1);
    WriteDoor32Line(1, "0");
    ReadDoor32Sys();
    unsetenv("FOSSIL_COM1");
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(DoorState.ComPort, 1);
}

// The highest node is 255. Cut to 8 bits these three would turn into 0, 44 and 255, which may be
// another caller's node, so the door halts instead of going on with the wrong one.
TEST_F(Door32Test, ANodeTheDoorCannotCarryStopsTheDoor) {
    for (const char* node : {"256", "300", "-1"}) {
        SCOPED_TRACE(node);
        WriteDoor32Line(11, node);
        EXPECT_HALT(ReadDoor32Sys(), 1);
    }
}

// WWIV writes the time left on line 9 in seconds (a caller with 253 minutes gets 15180):
// whole minutes, rounded down, under the same ceiling. Other BBSes write minutes, and only
// a line 4 that starts with WWIV is WWIV.
TEST_F(Door32Test, WwivWritesSecondsOnLine9) {
    // 15239 seconds are 253 minutes and 59 seconds and give 253; 59 seconds give 0. The division
    // comes before the ceiling: 86400 / 60 = 1440, then 999. The same 15180 from another BBS is
    // taken as minutes and cut to 999.
    const struct {
        const char* software;
        const char* time_left;
        int16_t minutes;
    } cases[] = {
        {"WWIV 5.9.0.3759", "15180", 253}, {"WWIV 5.9.0.3759", "15239", 253},
        {"WWIV 5.9.0.3759", "59", 0},      {"WWIV 5.9.0.3759", "86400", 999},
        {"WWIV 5.9.0.3759", "-120", -2},   {"WWIV 5.9.0.3759", "x", 0},
        {"Mystic BBS 1.12", "45", 45},     {"Mystic BBS 1.12", "15180", 999},
        {"My WWIV-like BBS", "45", 45},
    };
    for (const auto& c : cases) {
        // As WWIV on Linux writes it: type 0, its own socket's number on line 2.
        WriteDoor32({"0", "5", "38400", c.software, "2", "Carl Caller", "Carl Caller", "10",
                     c.time_left, "1", "1"});
        ReadDoor32Sys();
        EXPECT_EQ(DoorState.MinutesAllowed, c.minutes) << c.software << ": " << c.time_left;
        EXPECT_EQ(DoorState.LocalMode, 1);
    }
}

TEST_F(Door32Test, TheNodeSwitchWinsOverLine11) {
    SetCommandLine({"/n5"});
    DoorState.NodeNumber = 5;
    WriteDoor32(Door32Lines());
    ReadDoor32Sys();
    EXPECT_EQ(DoorState.NodeNumber, 5);
}

// The handed-over descriptor is port 0 of the Linux driver: telnet without offers of its
// own for type 2 (FFh doubled), except under Synchronet, whose socket carries no telnet;
// plain bytes for type 1; FOSSIL_COM1 in the environment wins (and offers with ,telnet).
TEST_F(Door32Test, TheDescriptorBecomesPort0) {
    // The bytes have to pass through the Linux driver itself, as the test compares what arrives at
    // the other end of a socket.
    SetFossilDriver(nullptr);
    struct Case {
        const char* type;
        const char* software;
        const char* environment;  // FOSSIL_COM1 options after fd:N, or nullptr
        const char* received;
    };
    // The bytes sent are the same in every row: h, FFh, i. A doubled FFh at the far end means
    // telnet, a single one plain bytes. In the last row nine bytes of telnet offers arrive ahead
    // of the text, because ",telnet" asks for them.
    const Case cases[] = {
        {"2", "Mystic BBS 1.12", nullptr, "h\xFF\xFFi"},
        {"2", "Synchronet BBS for Linux  Version 3.22a", nullptr, "h\xFFi"},
        // Synchronet is the name line 4 starts with, not one further on.
        {"2", "Mystic BBS 1.12 (not Synchronet)", nullptr, "h\xFF\xFFi"},
        {"1", "Mystic BBS 1.12", nullptr, "h\xFFi"},
        {"2", "Mystic BBS 1.12", ",raw", "h\xFFi"},
        {"2", "Synchronet BBS for Linux  Version 3.22a", ",telnet",
         "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03h\xFF\xFFi"},
    };
    for (const auto& c : cases) {
        int sv[2];
        // The door gets sv[1] and the test plays the caller on sv[0].
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::vector<std::string> lines = Door32Lines();
        lines[0] = c.type;
        // When the environment is to win, the file gets a number other than the socket's, so bytes
        // that arrive prove the descriptor came from FOSSIL_COM1.
        lines[1] = std::to_string(c.environment ? 999 : sv[1]);
        lines[3] = c.software;
        WriteDoor32(lines);
        if (c.environment) {
            setenv("FOSSIL_COM1", ("fd:" + std::to_string(sv[1]) + c.environment).c_str(), 1);
        }
        ReadDoor32Sys();
        // The reader leaves port 1, and the driver counts from 0; a full start makes this step
        // itself.
        DoorState.ComPort = 0;
        ASSERT_TRUE(FossilInit()) << c.type;
        FossilSend("h\xFFi");
        // The output must be pushed out before the read below, which would otherwise wait for
        // bytes still held in the driver.
        FossilFlushOutput();
        // Closing the driver comes before the checks on sv[1], because they are about the state in
        // which the door hands the descriptor back.
        FossilDeinit();
        unsetenv("FOSSIL_COM1");
        char bytes[64];
        ssize_t got = read(sv[0], bytes, sizeof bytes);
        ASSERT_GT(got, 0);
        std::string received(bytes, static_cast<std::size_t>(got));
        EXPECT_EQ(received, c.received) << c.type << " " << c.software;
        // Still the BBS's: open, blocking as it was, and usable both ways.
        EXPECT_EQ(fcntl(sv[1], F_GETFL) & O_NONBLOCK, 0);
        ASSERT_EQ(write(sv[1], "x", 1), 1);
        ASSERT_EQ(read(sv[0], bytes, 1), 1);
        close(sv[0]);
        close(sv[1]);
    }
}

// The message gives the name in capitals, although the tests write the file in small letters.
TEST_F(Door32Test, MissingDoor32IsFatal) {
    EXPECT_HALT(ReadDoor32Sys(), 1);
    EXPECT_GT(RowWith("HEY! DOOR32.SYS Can't be opened for input!"), 0) << ScreenText();
}

// Lines beyond the end count as empty, so three lines still make a remote call, but with no name,
// no minutes, plain text and node 0 in place of the fixture's 1.
TEST_F(Door32Test, ShortEmptyAndBinaryFiles) {
    WriteDoor32({"2", "9", "19200"});
    ReadDoor32Sys();
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(DoorState.BaudRate, 19200);
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(DoorState.MinutesAllowed, 0);
    EXPECT_EQ(DoorState.GraphicsMode, 1);
    EXPECT_EQ(DoorState.NodeNumber, 0);

    std::string binary;
    // 37 is odd, so the sequence goes through all 256 byte values before it repeats, eight times
    // in 2048 bytes. That puts zero bytes, line ends and control characters into the file.
    for (int i = 0; i < 2048; ++i) binary.push_back(static_cast<char>((i * 37 + 11) % 256));
    for (const std::string& content : {std::string(), binary, std::string(64, '\0')}) {
        WriteFile("door32.sys", content);
        ReadDoor32Sys();
        // In all three files the first line does not convert to a number above 0, and a type like
        // that is a local call.
        EXPECT_EQ(DoorState.LocalMode, 1);
        EXPECT_LE(DoorState.UserName.size(), 255u);
    }
}

// --- Bad input for both readers ---

TEST_F(DropFilesTest, ShortFilesGiveZerosAndEmptyNames) {
    WriteFile("DOOR.SYS", "COM1:\r\n19200\r\n");
    ReadDoorSys();
    EXPECT_EQ(DoorState.ComPort, 1);
    EXPECT_EQ(DoorState.BaudRate, 0);
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(DoorState.MinutesAllowed, 0);
    EXPECT_EQ(DoorState.GraphicsMode, 1);

    // Ends without a line break, and the unfinished last line must still be read in full to give
    // 2400.
    WriteFile("DORINFO1.DEF", "BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD");
    ReadDorinfo();
    EXPECT_EQ(DoorState.BaudRate, 2400);
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(DoorState.GraphicsMode, 1);
    EXPECT_EQ(DoorState.MinutesAllowed, 0);
}

TEST_F(DropFilesTest, EmptyBinaryAndOverlongFilesAreReadSafely) {
    std::string binary;
    for (int i = 0; i < 2048; ++i) binary.push_back(static_cast<char>((i * 37 + 11) % 256));
    // Covers an empty file, lines longer than the 255 characters a name field can hold, returns
    // without line feeds, zero bytes and digits far beyond any number type. The last entry puts
    // 300 characters into most fields at once.
    const std::string files[] = {
        "",
        binary,
        std::string(300, 'A') + "\r\n" + std::string(300, 'B') + "\r\n",
        std::string(5000, '\r'),
        std::string(64, '\0'),
        DosLines({std::string(300, '9'), std::string(300, '9'), std::string(300, '9'),
                  "COM" + std::string(297, '1'), std::string(300, '1') + " BAUD",
                  std::string(300, ' '), std::string(300, 'N'), std::string(300, 'n'), "",
                  std::string(300, ' '), std::string(300, '5'), std::string(300, '-')}),
    };
    // Each content is given to both readers, whichever format it resembles. Apart from the length
    // limits, the test only asks that they return instead of halting.
    for (const auto& content : files) {
        WriteFile("DOOR.SYS", content);
        WriteFile("DORINFO1.DEF", content);
        ReadDoorSys();
        EXPECT_LE(DoorState.UserName.size(), 255u);
        ReadDorinfo();
        EXPECT_LE(DoorState.UserName.size(), 255u);
        EXPECT_LE(DoorState.FirstName.size(), 255u);
    }
}

// The first name fills all 255 characters of UserName, so the blank and the last name are cut off,
// while LastName still gets its own 255.
TEST_F(DropFilesTest, OverlongDorinfoNamesAreCutTo255) {
    WriteDorinfo("COM1", "2400 BAUD", std::string(300, 'a'), std::string(300, 'b'));
    ReadDorinfo();
    EXPECT_EQ(DoorState.FirstName, std::string(255, 'A'));
    EXPECT_EQ(DoorState.LastName, std::string(255, 'B'));
    EXPECT_EQ(DoorState.UserName, std::string(255, 'a'));
}

}  // namespace
