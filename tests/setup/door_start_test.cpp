/*
 * Runs DoorStart on a prepared configuration, drop file and command line, and checks what it
 * leaves behind. A typical test writes quorbel.cfg and a drop file into the test directory, sets
 * parameters and typed keys, and only then calls DoorStart. The outcome is read from the global
 * DoorState, from the recorder called line (driver calls and bytes sent), from the screen in
 * memory and from the reports pending for standard error. Starts that must end the program are
 * wrapped in EXPECT_HALT with the expected exit code.
 */
#include "door/setup/door_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "door/call/exit_handler.h"
#include "door/call/page_pause.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"
#include "platform/pc/screen.h"
#include "setup/setup_support.h"

namespace {

// The caller's first colour with ANSI: bright yellow, then a black background.
const std::string kYellowOnBlack = "\x1B[1;33m\x1B[40m";

// Does nothing when called: the chaining test only compares its address.
void EarlierExitProcedure() {}

// A sysop's terminal that shows the screen somewhere (what it shows is not looked at).
class SeenBackend : public ConsoleBackend {
  public:
    void Present(const ScreenState&) override {}
    void PollKeys(KeyBuffer&) override {}
};

using Lines = std::vector<std::string>;

// Gives a test a door with default settings that looks for quorbel.cfg. Tests that start the door
// more than once call Restart between starts, because DoorState, the screen and the recorder carry
// over otherwise.
class DoorStartTest : public SetupTest {
  protected:
    void SetUp() override {
        SetupTest::SetUp();
        DoorDefaults();
        // Has to follow DoorDefaults, which puts "door.cfg" into this field.
        DoorState.ConfigFileName = "quorbel.cfg";
    }

    // A second start in the same test directory.
    void Restart() {
        // Goes past SetupTest::SetUp to the base below it, so files written for the previous start
        // are still there. A test that needs one gone must remove it itself.
        DoorTest::SetUp();
        // A new recorder, so that calls and bytes of the first start are not counted for the
        // second.
        line = RecordingFossil();
        DoorDefaults();
        DoorState.ConfigFileName = "quorbel.cfg";
    }

    void WriteConfig(const std::string& drop_file_kind) {
        WriteFile("quorbel.cfg", DosLines({"Quorbel Test BBS", "Sam Sysop", drop_file_kind, "38400",
                                           "", "C:\\FD\\INBOUND.HIS", "C:\\FD\\OUTBOUND.HIS"}));
    }

    // A DORINFO1.DEF for a remote caller on COM1 with the given graphics code and minutes.
    void WriteDorinfo(const std::string& graphics, const std::string& minutes,
                      const std::string& name = "DORINFO1.DEF") {
        WriteFile(name, DosLines({"BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "John",
                                  "Smith", "HERE", graphics, "50", minutes, "-1"}));
    }
};

TEST_F(DoorStartTest, DefaultsGiveTheLoadValues) {
    ResetDoorState();
    // A colour other than the default, so that 0x0F below (bright white, 15, on black, 0) can only
    // come from DoorDefaults.
    ConsoleAttr() = 0x4E;
    DoorDefaults();
    EXPECT_EQ(DoorState.ComPort, 1);
    EXPECT_EQ(DoorState.EmuFore, 15);
    EXPECT_EQ(DoorState.EmuBack, 0);
    EXPECT_EQ(DoorState.EmuBold, 0);
    EXPECT_EQ(ConsoleAttr(), 0x0F);
    EXPECT_EQ(DoorState.StatusLineOn, 1);
    EXPECT_EQ(DoorState.StatusFore, 14);
    EXPECT_EQ(DoorState.StatusBack, 5);
    EXPECT_EQ(DoorState.HasPendingKey, 0);
    EXPECT_EQ(DoorState.IdleLimitMinutes, 5);
    EXPECT_EQ(DoorState.ConfigFileName, "door.cfg");
    EXPECT_EQ(DoorState.ChatHook, nullptr);
    EXPECT_EQ(DoorState.PauseHook, &DoorPause);
    // At most one of the two ways of giving up idle time may be chosen; which one, if either,
    // depends on the machine running the test.
    EXPECT_LE(DoorState.UnderDesqview + DoorState.UseInt2FIdle, 1);
}

TEST_F(DoorStartTest, DefaultsNoteTheTimeOfActivity) {
    clock.SetTime(9, 30, 15);
    DoorDefaults();
    // Activity is kept as seconds since midnight: 9:30:15 is 32400 + 1800 + 15 = 34215.
    EXPECT_EQ(DoorState.LastActivity, 9 * 3600 + 30 * 60 + 15);
}

// Follows one remote call through the whole start. The reader counts ports from 1, and DoorStart
// takes one off for the driver, so COM2 ends as 1. The status colours are at their defaults here,
// which is why the caller's first colour is 14 on 0.
TEST_F(DoorStartTest, RemoteCallFromAFullDoorSys) {
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    SetCommandLine({"/B9600"});
    clock.SetTime(13, 45, 30, 99);
    DoorStart();

    EXPECT_EQ(DoorState.ComPort, 1);       // COM2
    EXPECT_EQ(DoorState.BaudRate, 38400);  // the drop file's rate, not /B
    EXPECT_EQ(DoorState.LocalMode, 0);
    EXPECT_EQ(line.CountCalls(fossil_fn::kInit), 1);
    // Only the beginning is compared, so text sent after the first colour does not matter to this
    // test.
    EXPECT_EQ(line.sent.substr(0, kYellowOnBlack.size()), kYellowOnBlack);
    EXPECT_EQ(DoorState.AnsiOn, 1);
    EXPECT_EQ(DoorState.CurrentFore, 14);
    EXPECT_EQ(DoorState.CurrentBack, 0);
    EXPECT_EQ(DoorState.UserName, "John Q Public");
    EXPECT_EQ(DoorState.FirstName, "JOHN");
    // ReadDoorSys alone leaves "QPUBLIC"; the start-up turns the last name into small letters
    // afterwards and leaves the first name in capitals.
    EXPECT_EQ(DoorState.LastName, "qpublic");
    EXPECT_EQ(DoorState.MinutesAllowed, 45);
    EXPECT_EQ(DoorState.NodeNumber, 1);
    EXPECT_EQ(DoorState.StartHour, 13);
    EXPECT_EQ(DoorState.StartMinute, 45);
    EXPECT_EQ(DoorState.StartSecond, 30);
    EXPECT_EQ(DoorState.LineCount, 1);
    EXPECT_EQ(DoorState.TimeCheckOn, 1);
    EXPECT_EQ(DoorState.LowTimeLimit, 1);
    EXPECT_EQ(DoorState.LockedBaud, 38400u);
    EXPECT_EQ(DoorState.LastActivity, 13 * 3600 + 45 * 60 + 30);
}

// The status line has fixed columns: the name starts at column 12 and the minutes fill columns 73
// to 79, one less than the offsets used here because substr counts from 0. The colour 0x5E is
// background 5 times 16 plus foreground 14, the two status defaults.
TEST_F(DoorStartTest, StatusLineShowsNodeNameAndMinutes) {
    WriteConfig("DORINFO.DEF");
    WriteDorinfo("1", "45", "DORINFO3.DEF");
    SetCommandLine({"/N3"});
    DoorStart();
    std::string status = ScreenRow(25);
    EXPECT_EQ(status.substr(0, 8), " Node #3");
    EXPECT_EQ(status.substr(11, 10), "John Smith");
    EXPECT_EQ(status.substr(72, 7), "45 mins");
    EXPECT_EQ(AttrAt(1, 25), 0x5E);
}

// The handler found on the chain beforehand must be kept in SavedExitProc, or it could not be
// reached once DoorExitHandler has taken its place.
TEST_F(DoorStartTest, ExitHandlerIsChainedInFrontOfTheEarlierProcedure) {
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    SetExitProc(EarlierExitProcedure);
    DoorStart();
    EXPECT_EQ(GetExitProc(), &DoorExitHandler);
    EXPECT_EQ(DoorState.SavedExitProc, &EarlierExitProcedure);
}

TEST_F(DoorStartTest, ScreenIsClearedAndTheWindowLeavesRow25ToTheStatusLine) {
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    // Every cell gets an X in a colour of its own, so a blank in 0x07 proves the cell was cleared.
    // Row 25 lies outside the final window, so a clear confined to rows 1 to 24 would leave its X
    // behind.
    for (int row = 1; row <= kScreenRows; ++row) VideoFill(row, 1, 80, Cell{'X', 0x1F});
    // With the status line off, nothing is drawn over row 25 after the clear, yet the window still
    // ends at row 24.
    DoorState.StatusLineOn = 0;
    DoorStart();
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(AttrAt(80, 25), 0x07);
    EXPECT_EQ(TheScreen().window.top, 1);
    EXPECT_EQ(TheScreen().window.bottom, 24);
    EXPECT_EQ(TheScreen().window.right, 80);
}

TEST_F(DoorStartTest, LocalLogInNeedsNoDriver) {
    WriteConfig("LOCAL");
    TypeKeys("\r");
    DoorStart();
    // A local call has port 0 in the readers' count from 1, and one less is -1, which is no driver
    // port.
    EXPECT_EQ(DoorState.ComPort, -1);
    EXPECT_EQ(DoorState.BaudRate, 0);
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(DoorState.AnsiOn, 1);
    EXPECT_EQ(DoorState.MinutesAllowed, 120);
    EXPECT_EQ(DoorState.UserName, "Sam Sysop");
    EXPECT_EQ(DoorState.FirstName, "SAM");
    EXPECT_EQ(DoorState.LastName, "sysop");
    EXPECT_EQ(ScreenRow(2).substr(0, 24), "Running door locally....");
}

// A bare number as first parameter sets the node, here 4, without /N. The typed name replaces the
// sysop's and is split like one from a drop file.
TEST_F(DoorStartTest, LocalSwitchOverridesTheDropFileAndTheNodeComesFromTheFirstParameter) {
    WriteConfig("DOOR.SYS");  // no DOOR.SYS exists: /L must not look for it
    SetCommandLine({"4", "/L"});
    TypeKeys("Jane Doe\r");
    DoorStart();
    EXPECT_EQ(DoorState.NodeNumber, 4);
    EXPECT_EQ(DoorState.UserName, "Jane Doe");
    EXPECT_EQ(DoorState.LastName, "doe");
    EXPECT_TRUE(line.calls.empty());
}

// Graphics code 0 becomes mode 1, plain text. The driver is still started, but no colour sequence
// may go out, since such a caller would see it as stray characters; the current colour therefore
// stays at 7.
TEST_F(DoorStartTest, PlainTextCallerGetsNothingFromStartUp) {
    WriteConfig("DORINFO.DEF");
    WriteDorinfo("0", "30");
    DoorStart();
    EXPECT_EQ(DoorState.GraphicsMode, 1);
    EXPECT_EQ(DoorState.AnsiOn, 0);
    EXPECT_EQ(DoorState.CurrentFore, 7);
    EXPECT_EQ(line.CountCalls(fossil_fn::kInit), 1);
    EXPECT_EQ(line.sent, "");
}

// Code 2 becomes mode 5. The RIP caller must have AnsiOn set as well and gets the same first
// colour as an ANSI caller.
TEST_F(DoorStartTest, RipCallerGetsAnsi) {
    WriteConfig("DORINFO.DEF");
    WriteDorinfo("2", "30");
    DoorStart();
    EXPECT_EQ(DoorState.GraphicsMode, 5);
    EXPECT_EQ(DoorState.AnsiOn, 1);
    EXPECT_EQ(line.sent.substr(0, kYellowOnBlack.size()), kYellowOnBlack);
}

// ReadDorinfo itself passes 1500 on unchanged, so for this kind of file the ceiling of 999 is
// applied by DoorStart after the reader has returned.
TEST_F(DoorStartTest, MinutesAreCappedAt999) {
    WriteConfig("DORINFO.DEF");
    WriteDorinfo("1", "1500");
    DoorStart();
    EXPECT_EQ(DoorState.MinutesAllowed, 999);
}

// Zero and negative minutes both end with exit code 0, an orderly end rather than an error.
// MinutesAllowed keeps the value as read, -5 included. The notice appears on the sysop's screen
// and is not sent down the line, while the report names the drop file at fault.
TEST_F(DoorStartTest, NoMinutesEndTheCallAtOnce) {
    for (const char* minutes : {"0", "-5"}) {
        Restart();
        WriteConfig("DORINFO.DEF");
        WriteDorinfo("1", minutes);
        EXPECT_HALT(DoorStart(), 0);
        EXPECT_EQ(DoorState.MinutesAllowed, std::stoi(minutes));
        EXPECT_GT(RowWith("You ran out of time!"), 0) << ScreenText();
        EXPECT_EQ(line.sent.find("You ran out of time!"), std::string::npos);
        EXPECT_EQ(PendingReports(), Lines{"quorbel: DORINFO1.DEF gave the caller no minutes"});
    }
}

TEST_F(DoorStartTest, NoFossilDriverIsFatal) {
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    // Makes the recorder answer the driver's start call with failure.
    line.init_answer = 0;
    EXPECT_HALT(DoorStart(), 1);
    EXPECT_GT(RowWith("You need a FOSSIL DRIVER to run this DOOR!"), 0) << ScreenText();
}

// Standard error names what the Linux driver looked for; with the sysop's screen in memory
// only, the message it shows follows.
TEST_F(DoorStartTest, AMissingLineSaysWhatWasLookedFor) {
    // A value left in the environment would name a line for COM2 and change the first report.
    unsetenv("FOSSIL_COM2");
    // Takes the recorder away so that the Linux driver does the looking. It is repeated after
    // Restart, which runs the base set-up again.
    SetFossilDriver(nullptr);
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");  // COM2
    EXPECT_HALT(DoorStart(), 1);
    EXPECT_EQ(PendingReports(),
              (Lines{"quorbel: no caller's line for COM2: set FOSSIL_COM2 (see README)",
                     "quorbel: You need a FOSSIL DRIVER to run this DOOR!"}));

    Restart();
    SetFossilDriver(nullptr);
    // With this backend attached the screen counts as seen, so the FOSSIL DRIVER message stays off
    // standard error and only the driver's own report remains.
    SeenBackend seen;
    SetConsoleBackend(&seen);
    setenv("FOSSIL_COM2", "serial", 1);
    EXPECT_HALT(DoorStart(), 1);
    unsetenv("FOSSIL_COM2");
    EXPECT_EQ(PendingReports(),
              Lines{"quorbel: FOSSIL_COM2=\"serial\" names no line the door knows (see README)"});
}

// Every message that ends the start-up on the sysop's screen is also one line on standard
// error while that screen is in memory only, and only then.
TEST_F(DoorStartTest, StartUpErrorsReachStandardErrorWhenTheScreenIsUnseen) {
    struct Case {
        Lines config;
        const char* switches;
        std::string report;
    };
    // An empty config means that no configuration file is written. In the second row the escape
    // character in the drop file type comes out as a blank, so that text from the file cannot
    // steer the terminal showing standard error. The third row has a rate outside the list, while
    // the rate 0 used elsewhere is accepted.
    const Case cases[] = {
        {{}, "", "quorbel: HEY! Can't Load \"quorbel.cfg\", which is the Config File!"},
        {{"BBS", "Sam", "DOOR.\x1B[2J", "0"},
         "",
         "quorbel: The Drop file type you specified, \"DOOR. [2J\", is not valid! Valid "
         "types are: LOCAL, DOOR.SYS, DORINFO.DEF and DOOR32.SYS."},
        {{"BBS", "Sam", "LOCAL", "300"},
         "",
         "quorbel: BPS Rate in config file, \"quorbel.cfg\", is not valid! Valid rates are: "
         "2400, 4800, 9600, 19200, 38400, 57600, and 115200."},
        {{"BBS", "Sam", "DORINFO.DEF", "0"},
         "/N5",
         "quorbel: HEY! DORINFO5.DEF Can't be opened for input!"},
        {{"BBS", "Sam", "DOOR.SYS", "0"}, "", "quorbel: HEY! DOOR.SYS Can't be opened for input!"},
    };
    SeenBackend seen;
    for (const auto& c : cases) {
        for (bool unseen : {true, false}) {
            Restart();
            // Restart keeps the directory, so the file of the previous turn has to go for a row
            // without configuration to find none.
            std::filesystem::remove(dir_ / "quorbel.cfg");
            if (!c.config.empty()) {
                std::string text;
                for (const auto& each : c.config) text += each + "\r\n";
                WriteFile("quorbel.cfg", text);
            }
            SetCommandLine({c.switches});
            // A null backend means the screen is in memory only and the report is due; with a
            // backend the expected list is empty. The exit code is 1 either way.
            SetConsoleBackend(unseen ? nullptr : &seen);
            EXPECT_HALT(DoorStart(), 1);
            EXPECT_EQ(PendingReports(), unseen ? Lines{c.report} : Lines{}) << c.report;
        }
    }
}

TEST_F(DoorStartTest, DorinfoWithLocalRateButAPortStaysLocal) {
    WriteConfig("DORINFO.DEF");
    WriteFile("DORINFO1.DEF", DosLines({"BBS", "SAM", "SYSOP", "COM2", "0 BAUD,N,8,1", "0", "Al",
                                        "", "HERE", "1", "50", "30"}));
    DoorStart();
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_EQ(DoorState.ComPort, 1);
    EXPECT_TRUE(line.calls.empty());
}

// /N0 would read DORINFO0.DEF, which DOS BBSes write for node 10: that caller's file, under
// node 1's name. The door stops instead.
// A door's help screen: /? first on the command line shows it and stops before the call
// starts; a door without one, or a /? further on, starts the call as usual.
TEST_F(DoorStartTest, SlashQuestionMarkShowsTheDoorsHelpScreen) {
    // The null pointer at the end marks the end of the screen. The array is static because
    // DoorState.HelpScreen keeps a pointer to it.
    static constexpr const char* kHelp[] = {"Number door help", "/L  local mode", nullptr};
    const struct {
        bool help;
        Lines parameters;
        bool shown;
    } cases[] = {
        {true, {"/?"}, true},   {true, {"/?", "/L"}, true},
        {false, {"/?"}, false}, {true, {"/B9600", "/?"}, false},
        {true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.empty() ? "" : c.parameters[0]);
        Restart();
        WriteConfig("DOOR.SYS");
        CopyFixture("DOOR.SYS", "DOOR.SYS");
        SetCommandLine(c.parameters);
        // Assigned on every turn, null included, so that no row depends on the one before it.
        DoorState.HelpScreen = c.help ? kHelp : nullptr;
        if (c.shown) {
            EXPECT_HALT(DoorStart(), 1);
            EXPECT_EQ(RowWith("Number door help"), 1) << ScreenText();
            EXPECT_EQ(RowWith("/L  local mode"), 2) << ScreenText();
            // The drop file is there and readable, so an empty name shows that the start ended
            // before reading it.
            EXPECT_EQ(DoorState.UserName, "");
        } else {
            DoorStart();
            // RowWith answers 0 when no row holds the text; real rows count from 1.
            EXPECT_EQ(RowWith("Number door help"), 0) << ScreenText();
            EXPECT_NE(DoorState.UserName, "");
        }
    }
}

TEST_F(DoorStartTest, NodeSwitchNamesTheDorinfoAndNodeZeroIsRefused) {
    WriteConfig("DORINFO.DEF");
    WriteDorinfo("1", "30", "DORINFO2.DEF");
    SetCommandLine({"/N2"});
    DoorStart();
    EXPECT_EQ(DoorState.NodeNumber, 2);

    Restart();
    WriteConfig("DORINFO.DEF");
    // The file node 0 would lead to does exist, so the halt cannot come from a failed open, and
    // the empty name shows it was not read.
    WriteDorinfo("1", "30", "DORINFO0.DEF");
    SetCommandLine({"/N0"});
    EXPECT_HALT(DoorStart(), 1);
    EXPECT_EQ(DoorState.UserName, "");
}

// DOOR_DRIVE_C tells which Linux directory stands for drive C. The directory is stored as typed
// with a closing backslash added, ready for the file name to be put behind it.
TEST_F(DoorStartTest, DropFileDirectoryWithADriveLetter) {
    setenv("DOOR_DRIVE_C", dir_.c_str(), 1);
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "bbs/node1/door.sys");
    SetCommandLine({"/Dc:\\bbs\\node1"});
    DoorStart();
    EXPECT_EQ(DoorState.DropFilePath, "c:\\bbs\\node1\\");
    EXPECT_EQ(DoorState.UserName, "John Q Public");
}

// The directory /D names is that one, as written: another user who can write into its
// parent makes NODE1 beside node1 (or before it) and must not get her drop file read, with
// her name, her minutes and her BBS. Only the drop file's own name is matched without
// regard to case.
TEST_F(DoorStartTest, TheDropFileDirectoryIsTheOneNamedNotOneThatDiffersInCase) {
    const struct {
        const char* name;
        bool ours_there;  // spool/node1/door.sys is there too
        const char* drop_dir;
    } cases[] = {
        {"beside ours", true, "spool/node1"},
        {"where ours is missing", false, "spool/node1"},
        {"in a path written in small letters", false, "spool/Node1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears out the node1 directory of the first row, which would otherwise satisfy the two
        // rows that expect a halt.
        std::filesystem::remove_all(dir_ / "spool");
        Restart();
        WriteConfig("DOOR.SYS");
        WriteFile("spool/NODE1/DOOR.SYS",
                  DosLines({"COM2:",    "19200", "8", "1", "38400", "Y", "Y", "N", "N",   "Mallory",
                            "Her Town", "",      "",  "",  "255",   "",  "",  "",  "999", "GR"}));
        if (c.ours_there) CopyFixture("DOOR.SYS", "spool/node1/door.sys");
        SetCommandLine({"/D" + (dir_ / c.drop_dir).string()});
        if (c.ours_there) {
            DoorStart();
            EXPECT_EQ(DoorState.UserName, "John Q Public");
            EXPECT_EQ(DoorState.MinutesAllowed, 45);
        } else {
            EXPECT_HALT(DoorStart(), 1);
            EXPECT_NE(DoorState.UserName, "Mallory");
        }
    }
}

// A Linux path without a closing slash is taken too, and still gets a DOS backslash at its end.
// The file name is in small letters and is found all the same.
TEST_F(DoorStartTest, DropFileDirectoryAsALinuxPath) {
    WriteConfig("DORINFO.DEF");
    CopyFixture("DORINFO1.DEF", "home/bbs/node1/dorinfo1.def");
    SetCommandLine({"/D" + (dir_ / "home/bbs/node1").string()});
    DoorStart();
    EXPECT_EQ(DoorState.DropFilePath.view().back(), '\\');
    EXPECT_EQ(DoorState.UserName, "JOHN PUBLIC");
}

// A door may set its colours, idle limit and configuration name before DoorStart and keep them.
// MaxMinutes, OutOfTimeText and HungUp are reset by the start, so they have to be set after it;
// the caller here gets 45 minutes, not 10.
TEST_F(DoorStartTest, StartUpOverwritesSomeFieldsAndKeepsOthers) {
    WriteConfig("DOOR.SYS");
    CopyFixture("DOOR.SYS", "DOOR.SYS");
    DoorState.MaxMinutes = 10;
    DoorState.OutOfTimeText = "|12Bye";
    DoorState.HungUp = 1;
    DoorState.StatusFore = 11;
    DoorState.StatusBack = 1;
    DoorState.IdleLimitMinutes = 9;
    DoorStart();
    EXPECT_EQ(DoorState.MaxMinutes, 999);
    EXPECT_EQ(DoorState.OutOfTimeText, "");
    EXPECT_EQ(DoorState.HungUp, 0);
    EXPECT_EQ(DoorState.MinutesAllowed, 45);
    EXPECT_EQ(DoorState.StatusFore, 11);
    EXPECT_EQ(DoorState.StatusBack, 1);
    EXPECT_EQ(DoorState.IdleLimitMinutes, 9);
    EXPECT_EQ(DoorState.ConfigFileName, "quorbel.cfg");
    EXPECT_EQ(DoorState.CurrentFore, 11);  // the caller's first colour is StatusFore
}

// The configuration is loaded before the screen is cleared and before the driver is called, so a
// failure here leaves the BBS's text in view and the line untouched.
TEST_F(DoorStartTest, MissingConfigurationEndsBeforeTheScreenIsCleared) {
    ConsoleWrite("BBS menu text");
    EXPECT_HALT(DoorStart(), 1);
    EXPECT_EQ(ScreenRow(1).substr(0, 13), "BBS menu text");
    EXPECT_GT(RowWith("HEY! Can't Load \"quorbel.cfg\", which is the Config File!"), 0);
    EXPECT_TRUE(line.calls.empty());
}

// The node from /N5 also shows in the message, which tells the sysop which file was expected.
TEST_F(DoorStartTest, MissingDropFileIsFatal) {
    WriteConfig("DORINFO.DEF");
    SetCommandLine({"/N5"});
    EXPECT_HALT(DoorStart(), 1);
    EXPECT_GT(RowWith("HEY! DORINFO5.DEF Can't be opened for input!"), 0) << ScreenText();
}

}  // namespace
