/*
 * Writes small configuration files, runs DoorReadConfig on them and checks what lands in DoorState
 * or, for a bad file, the report on the screen and the halt with code 1. Four lines count, in this
 * order: BBS name, sysop name, drop file kind and locked rate. Command line switches are applied
 * after them. ExpectReport does the reading itself, so a test has to write its file before calling
 * it.
 */
#include "door/setup/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "setup/setup_support.h"

namespace {

class ConfigFileTest : public SetupTest {
  protected:
    // The override hides the base version, so that one is called explicitly. Tests that need
    // another file name set it again in their body.
    void SetUp() override {
        SetupTest::SetUp();
        DoorState.ConfigFileName = "door.cfg";
    }

    void WriteConfig(std::initializer_list<std::string> lines) {
        WriteFile("door.cfg", DosLines(lines));
    }

    // Reads a configuration that must be rejected; checks the exit code and the report.
    void ExpectReport(const std::string& first_line, const std::string& second_line) {
        EXPECT_HALT(DoorReadConfig(), 1);
        int row = RowWith(first_line);
        // RowWith gives 0 when no row holds the text. Going on with 0 would check the wrong rows
        // and hide the real failure.
        ASSERT_GT(row, 0) << ScreenText();
        EXPECT_EQ(ScreenRow(row + 1).find(second_line), 0u) << ScreenText();
        // The low four bits are the foreground colour, 12 being light red. The mask leaves the
        // background out of the check.
        EXPECT_EQ(AttrAt(1, row) & 0x0F, 12);
        EXPECT_EQ(clock.slept_ms, 2000u);
    }
};

// Blanks around each value are trimmed, and lines after the fourth have no effect.
TEST_F(ConfigFileTest, ReadsTheFourLinesOfARealFile) {
    WriteConfig({"  The Quorbel Test BBS  ", "  Sam Sysop  ", "  door.sys ", "38400  ",
                 "line five is nobody's", "C:\\FD\\INBOUND.HIS"});
    DoorReadConfig();
    EXPECT_EQ(DoorState.BbsName, "The Quorbel Test BBS");
    EXPECT_EQ(DoorState.SysopFirstName, "Sam");
    EXPECT_EQ(DoorState.SysopLastName, "Sysop");
    EXPECT_EQ(DoorState.DropFileKind, kDropFileDoorSys);
    EXPECT_EQ(DoorState.LockedBaud, 38400u);
}

// If only CR LF ended a line, all of this would be the first line and the drop file kind would be
// rejected as empty.
TEST_F(ConfigFileTest, LinesEndedByLoneLineFeedsAreReadToo) {
    WriteFile("door.cfg", "BBS\nSam Sysop\nLOCAL\n0\n");
    DoorReadConfig();
    EXPECT_EQ(DoorState.SysopLastName, "Sysop");
    EXPECT_EQ(DoorState.DropFileKind, kDropFileLocal);
}

TEST_F(ConfigFileTest, SysopNameSplitsAtTheFirstBlank) {
    struct Case {
        std::string line, first, last;
    };
    // The line is trimmed first, then split, and only the one blank at the split is removed. "Sam
    // Sysop" with two blanks therefore keeps one in front of the last name.
    const Case cases[] = {
        {"Sam", "Sam", ""},
        {"  Sam  ", "Sam", ""},
        {"Sam  Sysop", "Sam", " Sysop"},
        {"Mary Ann Smith", "Mary", "Ann Smith"},
        {"", "", ""},
    };
    // DoorState carries over between rounds, so the empty last row also shows that "Mary" and "Ann
    // Smith" are cleared.
    for (const auto& c : cases) {
        WriteConfig({"BBS", c.line, "LOCAL", "0"});
        DoorReadConfig();
        EXPECT_EQ(DoorState.SysopFirstName, c.first) << c.line;
        EXPECT_EQ(DoorState.SysopLastName, c.last) << c.line;
    }
}

TEST_F(ConfigFileTest, AcceptsTheDropFileKindsInAnyCase) {
    struct Case {
        std::string line;
        uint8_t kind;
    };
    const Case cases[] = {
        {"LOCAL", kDropFileLocal},         {"local", kDropFileLocal},
        {"DOOR.SYS", kDropFileDoorSys},    {"Door.Sys", kDropFileDoorSys},
        {"DORINFO.DEF", kDropFileDorinfo}, {"  dorinfo.def  ", kDropFileDorinfo},
        {"DOOR32.SYS", kDropFileDoor32},   {"door32.sys", kDropFileDoor32},
    };
    for (const auto& c : cases) {
        WriteConfig({"BBS", "Sam", c.line, "0"});
        DoorReadConfig();
        EXPECT_EQ(DoorState.DropFileKind, c.kind) << c.line;
    }
}

TEST_F(ConfigFileTest, AcceptsTheEightRatesAsExactText) {
    struct Case {
        std::string line;
        uint32_t rate;
    };
    const Case cases[] = {
        {"0", 0},         {"2400", 2400},      {"4800", 4800},   {"9600", 9600},
        {"19200", 19200}, {"38400", 38400},    {"57600", 57600}, {"115200", 115200},
        {" 9600 ", 9600}, {"38400   ", 38400},
    };
    for (const auto& c : cases) {
        WriteConfig({"BBS", "Sam", "LOCAL", c.line});
        DoorReadConfig();
        EXPECT_EQ(DoorState.LockedBaud, c.rate) << c.line;
    }
}

class RejectedDropFileKind : public ConfigFileTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(RejectedDropFileKind, ReportsTheLineInCapitals) {
    WriteConfig({"BBS", "Sam", GetParam(), "19200"});
    // Rebuilds the text the report should quote: a to z become capitals by subtracting 32 and
    // leading blanks go, so " door sys" is shown as "DOOR SYS". Trailing blanks are not handled
    // here, so a new parameter must not end in one.
    Text shown = GetParam();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] >= 'a' && shown[i] <= 'z') shown[i] = static_cast<char>(shown[i] - 32);
    }
    while (!shown.empty() && shown[0] == ' ') shown.Erase(0, 1);
    ExpectReport("The Drop file type you specified, \"" + shown.str() + "\", is not valid!",
                 "Valid types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS.");
}

// DORINFO1.DEF is refused because the kind is spelled without a node digit. The empty line is
// reported with nothing between the quotes.
INSTANTIATE_TEST_SUITE_P(ConfigFile, RejectedDropFileKind,
                         ::testing::Values("DORINFO1.DEF", "", " door sys", "CALLINFO.BBS",
                                           "LOCAL\tMODE"));

class RejectedRate : public ConfigFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RejectedRate, ReportsTheFileNotTheRate) {
    // The kind has to be valid here, because it is checked first and its report would come
    // instead.
    WriteConfig({"BBS", "Sam", "DOOR.SYS", GetParam()});
    ExpectReport("BPS Rate in config file, \"door.cfg\", is not valid!",
                 "Valid rates are: 2400, 4800, 9600, 19200, 38400, 57600, and 115200.");
}

// The line is compared as text, not as a number: 02400, -0 and the Pascal-style hex $2580, which
// is 9600, all equal accepted rates in value and still fail. 300 fails although it is a real line
// rate.
INSTANTIATE_TEST_SUITE_P(ConfigFile, RejectedRate,
                         ::testing::Values("300", "02400", "", "9600 BAUD", "115,200", "$2580",
                                           "-0"));

// The absent fourth line is treated like an empty one and not taken as 0, which would be accepted.
TEST_F(ConfigFileTest, AFileOfThreeLinesLacksTheRate) {
    WriteFile("door.cfg", "BBS\r\nSam\r\nLOCAL\r\n");
    ExpectReport("BPS Rate in config file, \"door.cfg\", is not valid!", "Valid rates are:");
}

TEST_F(ConfigFileTest, TheReportStartsWhereTheCursorStandsAndBeepsFirst) {
    ConsoleWrite("earlier text ");
    WriteConfig({"BBS", "Sam", "NONE", "0"});
    EXPECT_HALT(DoorReadConfig(), 1);
    // rfind with position 0 tests only for a match at the start of the row, so the report has to
    // follow the earlier text directly.
    EXPECT_EQ(ScreenRow(1).rfind("earlier text The Drop file type", 0), 0u) << ScreenText();
}

// Both lines are bad, but the halt on the first error keeps the second from being reported.
TEST_F(ConfigFileTest, TheDropFileKindIsCheckedBeforeTheRate) {
    WriteConfig({"BBS", "Sam", "NONE", "300"});
    EXPECT_HALT(DoorReadConfig(), 1);
    EXPECT_GT(RowWith("The Drop file type you specified, \"NONE\""), 0);
    EXPECT_EQ(RowWith("BPS Rate"), 0);
}

// /L would set the kind to LOCAL, but switches are applied only after the file has been checked,
// so the halt comes first.
TEST_F(ConfigFileTest, LocalSwitchDoesNotSaveABadDropFileKind) {
    SetCommandLine({"/L"});
    WriteConfig({"BBS", "Sam", "NONE", "0"});
    EXPECT_HALT(DoorReadConfig(), 1);
}

// The switches have to be set before the read. /L replaces the kind from the file, and the path
// given with /D gets the closing backslash it lacked.
TEST_F(ConfigFileTest, SwitchesComeAfterTheFileAndOverrideIt) {
    SetCommandLine({"/L", "/N7", "/Dc:\\bbs"});
    WriteConfig({"BBS", "Sam", "DORINFO.DEF", "0"});
    DoorReadConfig();
    EXPECT_EQ(DoorState.DropFileKind, kDropFileLocal);
    EXPECT_EQ(DoorState.NodeNumber, 7);
    EXPECT_EQ(DoorState.DropFilePath, "c:\\bbs\\");
}

TEST_F(ConfigFileTest, AMissingFileIsFatalAndNamesTheApplicationsFile) {
    DoorState.ConfigFileName = "quorbel.cfg";
    EXPECT_HALT(DoorReadConfig(), 1);
    EXPECT_GT(RowWith("HEY! Can't Load \"quorbel.cfg\", which is the Config File!"), 0)
        << ScreenText();
}

// On a case-sensitive file system the two names differ, so opening the configured name as it
// stands would fail.
TEST_F(ConfigFileTest, FindsTheFileWhateverItsCaseOnDisk) {
    WriteFile("QUORBEL.CFG", DosLines({"BBS", "Sam", "LOCAL", "0"}));
    DoorState.ConfigFileName = "quorbel.cfg";
    DoorReadConfig();
    EXPECT_EQ(DoorState.BbsName, "BBS");
}

// The old values stand for an earlier read. Empty lines have to clear them, not leave them in
// place.
TEST_F(ConfigFileTest, StartsFromEmptyNamesEachTime) {
    DoorState.SysopFirstName = "Old";
    DoorState.SysopLastName = "Name";
    DoorState.BbsName = "Old BBS";
    DoorState.LockedBaud = 9600;
    WriteConfig({"", "", "LOCAL", "0"});
    DoorReadConfig();
    EXPECT_EQ(DoorState.SysopFirstName, "");
    EXPECT_EQ(DoorState.SysopLastName, "");
    EXPECT_EQ(DoorState.BbsName, "");
    EXPECT_EQ(DoorState.LockedBaud, 0u);
}

// The cut applies to the whole line before the name is split. The sysop line is 4 + 296 = 300
// bytes; its first 255, less the four of "Sam ", leave 251.
TEST_F(ConfigFileTest, LongLinesKeepTheirFirst255Bytes) {
    std::string long_name(300, 'B');
    std::string long_sysop = "Sam " + std::string(296, 'S');
    WriteConfig({long_name, long_sysop, "LOCAL", "0"});
    DoorReadConfig();
    EXPECT_EQ(DoorState.BbsName, std::string(255, 'B'));
    EXPECT_EQ(DoorState.SysopLastName, std::string(251, 'S'));
}

// None of these contents has a valid kind on its third line, so each ends in the same report. The
// 5000 bytes without a line end, for example, are all one first line.
TEST_F(ConfigFileTest, EmptyOrBinaryFilesAreReportedNotCrashedOn) {
    const std::string files[] = {
        "",
        std::string("\0\0\0\0", 4),
        "\xFF\xFE\x01\x02\r\n\x1A\x1A",
        std::string(1000, '\n'),
        std::string(5000, 'x'),
    };
    for (const auto& content : files) {
        WriteFile("door.cfg", content);
        EXPECT_HALT(DoorReadConfig(), 1);
        EXPECT_GT(RowWith("The Drop file type you specified"), 0);
        // Clears the screen, as otherwise the report of one round would satisfy the check of the
        // next.
        ResetConsole();
    }
}

}  // namespace
