#include "quorbel/chat.h"

#include <gtest/gtest.h>

#include "call/call_fixture.h"
#include "door/call/key_input.h"
#include "door/output/ansi_control.h"
#include "door/output/pipe_writer.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"

namespace {

constexpr const char* kBanner =
    "\x1B[40m\r\n\x1B[0;34;40m[\x1B[1;34mYou are now in CHAT, ALT-C quits"
    "\x1B[0;34;40m]\r\n\x1B[1;34m";
constexpr const char* kFarewell = "\x1B[1;35mChat with ya later..\r\n\x1B[1;35m";
constexpr const char* kSysopColour = "\x1B[1;34m";
constexpr const char* kCallerColour = "\x1B[1;31m";

// A chat started by the key wait (InChat set), on a clean screen.
class ChatTest : public CallTest {
  protected:
    void SetUp() override {
        CallTest::SetUp();
        DoorState.InChat = 1;
    }

    // What the caller received after the banner.
    std::string Typed() const {
        std::string sent = line.sent;
        EXPECT_EQ(sent.rfind(kBanner, 0), 0u) << "the chat opens with its banner";
        return sent.substr(std::string(kBanner).size());
    }

    // The first screen row that the chat types on (below the banner's two lines).
    static constexpr int kFirstRow = 3;

    static std::vector<Cell> WindowCells() {
        std::vector<Cell> cells;
        for (int row = 1; row < kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                cells.push_back(VideoCell(column, row));
            }
        }
        return cells;
    }

    static std::string Row(int row) {
        std::string text = ScreenRow(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

TEST_F(ChatTest, OpensWithItsBannerAndEndsOnTheCallersEscape) {
    DoorState.CurrentFore = 3;
    keyboard.Caller("hi\x1B");
    DoorChat();
    EXPECT_EQ(Typed(), std::string(kCallerColour) + "hi\r\n" + kFarewell);
    EXPECT_EQ(WindowText(), (std::vector<std::string>{"", "[You are now in CHAT, ALT-C quits]",
                                                      "hi", "Chat with ya later.."}));
    EXPECT_EQ(DoorState.CurrentFore, 13);  // the farewell's colour stays
    EXPECT_EQ(DoorState.CurrentBack, 0);
    EXPECT_EQ(DoorState.ChatEnded, 0);
}

TEST_F(ChatTest, AColourGoesOutOnlyWhenTheTypingSideChanges) {
    keyboard.Sysop("a");
    keyboard.Caller("bc");
    keyboard.Sysop("d\x1B");
    DoorChat();
    EXPECT_EQ(Typed(),
              std::string("a") + kCallerColour + "bc" + kSysopColour + "d\r\n" + kFarewell);
    EXPECT_EQ(AttrAt(1, kFirstRow), 0x09);
    EXPECT_EQ(AttrAt(2, kFirstRow), 0x0C);
    EXPECT_EQ(AttrAt(4, kFirstRow), 0x09);
}

TEST_F(ChatTest, InLocalModeEverythingStaysLightBlue) {
    DoorState.LocalMode = 1;
    keyboard.Sysop("ab\x1B");
    DoorChat();
    EXPECT_EQ(Row(kFirstRow), "ab");
    EXPECT_EQ(AttrAt(1, kFirstRow), 0x09);
    EXPECT_EQ(AttrAt(2, kFirstRow), 0x09);
    EXPECT_TRUE(line.calls.empty());
}

// The chat scrolls both screens; once it ends they are drawn again as they were when it
// began, cursor and colour included, and the wait goes on.
TEST_F(ChatTest, AltCAtTheKeyboardEndsTheChatTheScreensComeBackAndTheWaitGoesOn) {
    DoorState.InChat = 0;
    DoorSetColours(14, 1);
    DoorWriteLn("|12menu");
    DoorWrite("|11pick: ");
    const std::vector<Cell> window = WindowCells();
    const uint8_t attr = ConsoleAttr();
    line.sent.clear();
    keyboard.SysopExtended(kScanAltC);
    keyboard.Caller(std::string(30, '\r') + "hi ");  // enough to scroll the menu away
    keyboard.SysopExtended(kScanAltC);
    keyboard.Caller("z");
    EXPECT_EQ(DoorGetKey(), 'z');
    EXPECT_EQ(DoorState.InChat, 0);
    EXPECT_EQ(DoorState.ChatEnded, 0);
    // The word was empty after the blank: no line end before the farewell.
    const std::string farewell = std::string("hi ") + kFarewell;
    const std::size_t at = line.sent.find(farewell);
    ASSERT_NE(at, std::string::npos) << line.sent;
    // Then the repaint: erase on black, the two rows in their colours, cursor and colour.
    EXPECT_EQ(line.sent.substr(at + farewell.size()),
              "\x1B[0;37;40m\x1B[2J\x1B[1;1H\x1B[1;31m\x1B[44mmenu\x1B[2;1H\x1B[1;36mpick: "
              "\x1B[2;7H");
    EXPECT_TRUE(WindowCells() == window) << ScreenText();
    EXPECT_EQ(ConsoleColumn(), 7);
    EXPECT_EQ(ConsoleRow(), 2);
    EXPECT_EQ(ConsoleAttr(), attr);
    EXPECT_EQ(DoorState.CurrentFore, 11);
    EXPECT_EQ(DoorState.CurrentBack, 1);
}

TEST_F(ChatTest, EnterStartsANewLineOnBothScreens) {
    keyboard.Caller("ab\rc\x1B");
    DoorChat();
    EXPECT_EQ(Typed(), std::string(kCallerColour) + "ab\r\nc\r\n" + kFarewell);
    EXPECT_EQ(Row(kFirstRow), "ab");
    EXPECT_EQ(Row(kFirstRow + 1), "c");
}

TEST_F(ChatTest, BackspaceErasesOnBothScreens) {
    keyboard.Sysop("abc\b\x1B");
    DoorChat();
    EXPECT_EQ(Typed(), std::string("abc\b \b\r\n") + kFarewell);
    EXPECT_EQ(Row(kFirstRow), "ab");
}

// DEL, the Backspace key of today's terminals, from either side: a backspace, echoed as
// one, never as a DEL (a house glyph on the PC screen).
TEST_F(ChatTest, DelIsBackspaceFromEitherSide) {
    keyboard.Caller("abc\x7F");
    keyboard.Sysop("d\x7F\x1B");
    DoorChat();
    EXPECT_EQ(Typed(),
              std::string(kCallerColour) + "abc\b \b" + kSysopColour + "d\b \b\r\n" + kFarewell);
    EXPECT_EQ(Row(kFirstRow), "ab");
}

TEST_F(ChatTest, AShortWordPastColumn78MovesToTheNextLine) {
    // 70 letters and a blank (wrap column 72), then a word whose 7th letter lands on 78.
    keyboard.Sysop(std::string(70, 'x') + " abcdefg" + "h\x1B");
    DoorChat();
    const std::string erase = "\b \b";
    std::string expected = std::string(70, 'x') + " abcdefg";
    for (int i = 0; i < 7; ++i) expected += erase;
    expected += "\r\nabcdefgh\r\n";
    EXPECT_EQ(Typed(), expected + kFarewell);
    EXPECT_EQ(Row(kFirstRow), std::string(70, 'x'));
    EXPECT_EQ(Row(kFirstRow + 1), "abcdefgh");
}

TEST_F(ChatTest, AWordCorrectedWithBackspaceMovesCorrected) {
    // Blank at column 61 (wrap column 62); "abcX", backspace, then letters up to column 78.
    keyboard.Sysop(std::string(60, 'x') + " abcX\bdefghijklmnopq\x1B");
    DoorChat();
    EXPECT_EQ(Row(kFirstRow), std::string(60, 'x'));
    EXPECT_EQ(Row(kFirstRow + 1), "abcdefghijklmnopq");
    EXPECT_EQ(line.sent.find("X\b \b"), line.sent.find('X'));
}

TEST_F(ChatTest, ALineWithoutBlanksIsNotMoved) {
    keyboard.Sysop(std::string(85, 'x') + "\x1B");
    DoorChat();
    EXPECT_EQ(Typed(), std::string(85, 'x') + "\r\n" + kFarewell);
    EXPECT_EQ(Row(kFirstRow), std::string(80, 'x'));
    EXPECT_EQ(Row(kFirstRow + 1), std::string(5, 'x'));
}

TEST_F(ChatTest, ABlankAtTheEndOfTheLineLeavesNothingToMove) {
    // Words of up to 20 letters; the blank typed on column 78 leaves an empty word.
    keyboard.Sysop(std::string(60, 'x') + " " + std::string(16, 'y') + " \x1B");
    DoorChat();
    EXPECT_EQ(line.sent.find('\b'), std::string::npos);
    EXPECT_EQ(Row(kFirstRow).substr(0, 78),
              std::string(60, 'x') + " " + std::string(16, 'y') + " ");
    // Ended on an empty word: the farewell follows on the same line.
    EXPECT_EQ(Typed(), std::string(60, 'x') + " " + std::string(16, 'y') + " " + kFarewell);
}

TEST_F(ChatTest, ExtendedKeysAreEchoedAsTheirTwoBytes) {
    keyboard.SysopExtended(0x48);  // Up arrow: 0, then 48h ("H")
    keyboard.Sysop("\x1B");
    DoorChat();
    EXPECT_EQ(Typed(), std::string("\0H\r\n", 4) + kFarewell);
}

}  // namespace
