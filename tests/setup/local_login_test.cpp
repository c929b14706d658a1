/*
 * Runs LocalLogin on keystrokes queued beforehand, then compares what it left in DoorState and on
 * the in-memory screen. The prompt is answered from the key buffer, so the keys and the command
 * line have to be in place before the call. Tests that loop over cases call SetUp again for each
 * one to start from a reset door. Where the log-in ends the program, EXPECT_HALT catches the
 * ProgramHalt and compares its exit code.
 */
#include "door/setup/local_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "platform/pc/keyboard.h"
#include "setup/setup_support.h"
#include "support/fakes.h"

namespace {

class LocalLoginTest : public DoorTest {
  protected:
    // The base SetUp comes first because it resets DoorState and would wipe the node and names set
    // here.
    void SetUp() override {
        DoorTest::SetUp();
        DoorState.NodeNumber = 1;
        DoorState.SysopFirstName = "Sam";
        DoorState.SysopLastName = "Sysop";
    }

    // The added carriage return ends the input, so an empty string means Enter alone.
    void LoginTyping(const std::string& keys) {
        TypeKeys(keys + "\r");
        LocalLogin();
    }
};

TEST_F(LocalLoginTest, EnterAloneTakesTheSysopsName) {
    LoginTyping("");
    EXPECT_EQ(DoorState.UserName, "Sam Sysop");
    EXPECT_EQ(DoorState.FirstName, "SAM");
    EXPECT_EQ(DoorState.LastName, "SYSOP");
    EXPECT_EQ(DoorState.SysopFirstName, "Sam");
    EXPECT_EQ(DoorState.SysopLastName, "Sysop");
}

TEST_F(LocalLoginTest, FixesWhatADropFileWouldHaveSaid) {
    // Both start at the opposite of the expected value, so the 1s below can only come from
    // LocalLogin.
    DoorState.LocalMode = 0;
    DoorState.AnsiOn = 0;
    LoginTyping("");
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_EQ(DoorState.GraphicsMode, 3);
    EXPECT_EQ(DoorState.AnsiOn, 1);
    EXPECT_EQ(DoorState.MinutesAllowed, 120);
    EXPECT_EQ(DoorState.SecurityLevel, 255);
    // A local session must leave the FOSSIL driver alone: not even an init call is recorded.
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(LocalLoginTest, TypedNamesReplaceTheSysops) {
    struct Case {
        std::string typed, first, last, user;
    };
    // Outer blanks are trimmed, then the name splits at its first space. "Jane  Doe" therefore
    // keeps its second space at the front of the last name, and "Mary Ann Smith" gives "Mary" and
    // "Ann Smith". Blanks alone count as Enter alone.
    const Case cases[] = {
        {"Jane Doe", "Jane", "Doe", "Jane Doe"},
        {"   Jane Doe   ", "Jane", "Doe", "Jane Doe"},
        {"Jane", "Jane", "", "Jane"},
        {"Jane  Doe", "Jane", " Doe", "Jane  Doe"},
        {"Mary Ann Smith", "Mary", "Ann Smith", "Mary Ann Smith"},
        {"     ", "Sam", "Sysop", "Sam Sysop"},
    };
    for (const auto& c : cases) {
        // Each log-in overwrites the sysop's names, so the blank row needs "Sam Sysop" put back
        // first.
        SetUp();
        LoginTyping(c.typed);
        EXPECT_EQ(DoorState.SysopFirstName, c.first) << "[" << c.typed << "]";
        EXPECT_EQ(DoorState.SysopLastName, c.last) << "[" << c.typed << "]";
        EXPECT_EQ(DoorState.UserName, c.user) << "[" << c.typed << "]";
    }
}

TEST_F(LocalLoginTest, NamePartsGoToCapitals) {
    LoginTyping("jane doe-smith");
    EXPECT_EQ(DoorState.FirstName, "JANE");
    EXPECT_EQ(DoorState.LastName, "DOE-SMITH");
    // Only the two parts are capitalised; the full name stays as typed.
    EXPECT_EQ(DoorState.UserName, "jane doe-smith");
}

TEST_F(LocalLoginTest, PromptRowsTextAndColours) {
    LoginTyping("Jane");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(2).substr(0, 24), "Running door locally....");
    EXPECT_EQ(ScreenRow(3).substr(0, 42), "Enter your name [hit enter for Sam Sysop] ");
    EXPECT_EQ(ScreenRow(4).substr(0, 7), "> Jane ");
    struct Cell {
        int column, row;
        uint8_t fore;
    };
    // Row 3 has "[" at column 17 and "]" at column 41, both in colour 3, with the text between
    // them in colour 5. In row 2, column 21 is the first dot after "locally".
    const Cell cells[] = {
        {1, 2, 9},  {21, 2, 11}, {1, 3, 11}, {17, 3, 3}, {18, 3, 5},
        {40, 3, 5}, {41, 3, 3},  {1, 4, 15}, {3, 4, 7},
    };
    for (const auto& c : cells) {
        // The low four bits are the foreground; background and blink are not compared.
        EXPECT_EQ(AttrAt(c.column, c.row) & 0x0F, c.fore) << c.column << "," << c.row;
    }
}

TEST_F(LocalLoginTest, SysopWithoutLastNameOrWithoutAnyName) {
    DoorState.SysopLastName = "";
    LoginTyping("");
    // With no last name there is no space left over between "Sam" and the bracket.
    EXPECT_EQ(ScreenRow(3).substr(0, 36), "Enter your name [hit enter for Sam] ");
    EXPECT_EQ(DoorState.UserName, "Sam");
    EXPECT_EQ(DoorState.LastName, "");

    SetUp();
    DoorState.SysopFirstName = "";
    DoorState.SysopLastName = "";
    LoginTyping("");
    EXPECT_EQ(ScreenRow(3).substr(0, 32), "Enter your name [hit enter for ]");
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(DoorState.FirstName, "");
}

TEST_F(LocalLoginTest, NodeFromANumericFirstParameter) {
    struct Case {
        std::vector<std::string> parameters;
        uint8_t node;
    };
    // Only the first parameter can set the node, so "/L" before "2" leaves the 7. "$10" is
    // hexadecimal, hence 16.
    const Case cases[] = {
        {{"2"}, 2}, {{"2", "/L"}, 2}, {{"/L", "2"}, 7}, {{}, 7},       {{"255"}, 255},
        {{"0"}, 7}, {{"-3"}, 7},      {{"x"}, 7},       {{"$10"}, 16},
    };
    for (const auto& c : cases) {
        SetUp();
        // 7 differs from the fixture's 1, so a row expecting 7 shows that the node was left alone.
        DoorState.NodeNumber = 7;
        SetCommandLine(c.parameters);
        LoginTyping("");
        std::string shown;
        for (const auto& p : c.parameters) shown += "[" + p + "]";
        EXPECT_EQ(DoorState.NodeNumber, c.node) << shown;
    }
}

// A node beyond 255 would be another node under its number: the door stops instead.
TEST_F(LocalLoginTest, ANodeTheDoorCannotCarryStopsTheDoor) {
    // Cut to 16 bits, 65537 would pass as node 1, so the range has to be checked on the full
    // value.
    for (const char* node : {"256", "65537", "32768"}) {
        SCOPED_TRACE(node);
        SetUp();
        SetCommandLine({node});
        // With Enter waiting, a log-in that wrongly went on could finish and be reported by
        // EXPECT_HALT.
        TypeKeys("\r");
        EXPECT_HALT(LocalLogin(), 1);
    }
}

// No keyboard at all (the sysop's screen in memory only): nobody could type a name, so
// the log-in stops at once with a line on standard error and exit code 1.
TEST_F(LocalLoginTest, WithoutAKeyboardItStopsAtOnce) {
    memory_keyboard.has_keyboard = false;
    TypeKeys("Jane\r");
    testing::internal::CaptureStderr();
    EXPECT_HALT(LocalLogin(), 1);
    const std::string error = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("quorbel: local mode", 0), 0u) << error;
    EXPECT_NE(error.find("DOOR_CONSOLE"), std::string::npos) << error;
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(clock.slept_ms, 0u);
}

// The sysop's terminal hangs up at the name prompt: the session ends as a caller's
// hang-up, and what was typed before is not taken as the name.
TEST_F(LocalLoginTest, ATerminalThatHangsUpAtThePromptEndsTheSession) {
    TypeKeys("Ja");
    // The keyboard goes away only once the buffer is empty, so both letters are read and echoed
    // before the hang-up.
    memory_keyboard.on_poll = [this] {
        if (TheKeyBuffer().Empty()) memory_keyboard.has_keyboard = false;
    };
    EXPECT_HALT(LocalLogin(), 0);
    EXPECT_EQ(DoorState.HungUp, 1);
    EXPECT_EQ(DoorState.UserName, "");
    EXPECT_EQ(ScreenRow(4).substr(0, 5), "> Ja ");
    EXPECT_EQ(ScreenRow(5).substr(0, 33), "User Hung up!  Returning to BBS! ");
}

}  // namespace
