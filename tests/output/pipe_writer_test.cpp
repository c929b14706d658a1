#include "door/output/pipe_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "door/call/page_pause.h"
#include "door/output/ansi_control.h"
#include "door/output/ansi_emulator.h"
#include "output/output_fixture.h"
#include "platform/pc/keyboard.h"

namespace {

using PipeWriterTest = OutputTest;

std::string CallerLineEnds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

struct WriteCase {
    std::string text;
    std::string sent;    // bytes the caller receives
    std::string shown;   // what the local screen's first row starts with
    uint8_t fore, back;  // CurrentFore and CurrentBack afterwards (from 7 on 0)
};

// The caller's bytes are the text's characters in order, each colour sequence at the
// place of its code; the local screen shows the same characters.
TEST_F(PipeWriterTest, WriteCarriesOutPipeCodes) {
    const WriteCase cases[] = {
        {"|15Hi", "\x1B[1;37mHi", "Hi", 15, 0},
        {"|00x", "x", "x", 7, 0},
        {"|24x", "x", "x", 7, 0},
        {"|99x", "x", "x", 7, 0},
        {"|-1x", "x", "x", 7, 0},
        {"|16x", "\x1B[40mx", "x", 7, 0},
        {"|23x", "\x1B[47mx", "x", 7, 7},
        {"|01|17", "\x1B[0;34;40m\x1B[44m", "", 1, 1},
        {"|17|04", "\x1B[44m\x1B[0;31;44m", "", 4, 1},
        // The shared number conversion: blanks, a sign and "$" hexadecimal are allowed.
        {"| 7x", "\x1B[0;37;40mx", "x", 7, 0},
        {"|+7x", "\x1B[0;37;40mx", "x", 7, 0},
        {"|$Fx", "\x1B[1;37mx", "x", 15, 0},
        {"|$ex", "\x1B[1;33mx", "x", 14, 0},
        {"|$17", "\x1B[0;34;40m7", "7", 1, 0},
        // No code: the bar is shown and scanning goes on right after it.
        {"|7 x", "|7 x", "|7 x", 7, 0},
        {"|7xy", "|7xy", "|7xy", 7, 0},
        {"a|abc", "a|abc", "a|abc", 7, 0},
        {"|cr!", "|cr!", "|cr!", 7, 0},
        {"|-", "|-", "|-", 7, 0},
        {"|$", "|$", "|$", 7, 0},
        {"ab|", "ab|", "ab|", 7, 0},
        {"||07", "|\x1B[0;37;40m", "|", 7, 0},
        {"|||12", "||\x1B[1;31m", "||", 12, 0},
        {"|a|14b", "|a\x1B[1;33mb", "|ab", 14, 0},
        // A bar and one character at the end of the text.
        {"x|7", "x\x1B[0;37;40m", "x", 7, 0},
        {"x|C", "x|C", "x|C", 7, 0},
        {"", "", "", 7, 0},
        // Each character is its own DoorSend: the emulator's answer to a cursor query in
        // the text reaches the caller right behind the query's last byte.
        {"a\x1B[6nb", "a\x1B[6n\x1B[1;2Rb", "ab", 7, 0},
    };
    for (const WriteCase& c : cases) {
        StartAgain();
        DoorWrite(Text(c.text));
        EXPECT_EQ(line.sent, c.sent) << '"' << c.text << '"';
        EXPECT_EQ(ScreenRow(1), Row80(c.shown)) << '"' << c.text << '"';
        EXPECT_EQ(DoorState.CurrentFore, c.fore) << '"' << c.text << '"';
        EXPECT_EQ(DoorState.CurrentBack, c.back) << '"' << c.text << '"';
        EXPECT_EQ(DoorState.LineCount, 1);
    }
}

TEST_F(PipeWriterTest, WriteDrawsTheLettersLocallyInTheChosenColour) {
    DoorWrite("|15Hi|20|01yo");
    EXPECT_EQ(ScreenRow(1), Row80("Hiyo"));
    EXPECT_EQ(AttrAt(1, 1), 0x0F);
    EXPECT_EQ(AttrAt(2, 1), 0x0F);
    EXPECT_EQ(AttrAt(3, 1), 0x41);
    EXPECT_EQ(AttrAt(4, 1), 0x41);
    EXPECT_EQ(Column(), 5);
}

TEST_F(PipeWriterTest, WriteWithoutAnsiShowsOnlyTheLetters) {
    DoorState.AnsiOn = 0;
    ConsoleAttr() = 0x07;
    DoorWrite("|15Hi|17!");
    EXPECT_EQ(line.sent, "Hi!");
    EXPECT_EQ(ScreenRow(1), Row80("Hi!"));
    EXPECT_EQ(AttrAt(1, 1), 0x07);
    EXPECT_EQ(AttrAt(3, 1), 0x07);
    EXPECT_EQ(DoorState.CurrentFore, 7);
}

TEST_F(PipeWriterTest, WriteWithoutAnsiDoesNotInterpretEscapesLocally) {
    DoorState.AnsiOn = 0;
    DoorWrite("\x1B[2Jab");
    EXPECT_EQ(line.sent, "\x1B[2Jab");
    EXPECT_EQ(ScreenRow(1), Row80("\x1B[2Jab"));
}

TEST_F(PipeWriterTest, LineEndCodeActsOnTheLocalScreenOnly) {
    DoorState.LineCount = 5;
    DoorWrite("ab|CRcd");
    EXPECT_EQ(line.sent, "abcd");
    EXPECT_EQ(ScreenRow(1), Row80("ab"));
    EXPECT_EQ(ScreenRow(2), Row80("cd"));
    EXPECT_EQ(DoorState.LineCount, 5);
}

TEST_F(PipeWriterTest, LineEndCodeBypassesTheEmulator) {
    // The emulator is collecting a sequence; |CR goes to the console, not into it.
    AnsiEmulatorWrite("\x1B[");
    DoorWrite("|CR");
    EXPECT_EQ(DoorState.EmuParamText, "");
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(line.sent, "");
}

// Text from outside colours itself but never moves the cursor: "|CR" is three characters.
TEST_F(PipeWriterTest, ColoursOnlyShowsTheLineEndCodeAsText) {
    const struct {
        const char* text;
        const char* sent;
        const char* shown;
    } cases[] = {
        {"ab|CRcd", "ab|CRcd", "ab|CRcd"},
        {"|CR|CR", "|CR|CR", "|CR|CR"},
        {"||CR", "||CR", "||CR"},
        {"|12x|CR", "\x1B[1;31mx|CR", "x|CR"},
        {"|1|CR", "|1|CR", "|1|CR"},  // "1|" is no code, as in any text
        {"a|C", "a|C", "a|C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        line.sent.clear();
        ConsoleClear();
        DoorWriteColoursOnly(c.text);
        EXPECT_EQ(line.sent, c.sent);
        EXPECT_EQ(ScreenRow(1), Row80(c.shown));
        EXPECT_EQ(Row(), 1);
    }
}

TEST_F(PipeWriterTest, CodesAtTheEndOfAFullText) {
    DoorWrite(Text(std::string(253, 'a') + "|7"));
    EXPECT_EQ(line.sent, std::string(253, 'a') + "\x1B[0;37;40m");
    line.sent.clear();
    DoorWrite(Text(std::string(252, 'a') + "|12"));
    EXPECT_EQ(line.sent, std::string(252, 'a') + "\x1B[1;31m");
    EXPECT_EQ(DoorState.CurrentFore, 12);
    line.sent.clear();
    DoorWrite(Text(std::string(254, 'a') + "|"));
    EXPECT_EQ(line.sent, std::string(254, 'a') + "|");
    line.sent.clear();
    // The code that would begin at the 254th byte is cut by the text's limit.
    DoorWrite(Text(std::string(253, 'a') + "|14x"));
    EXPECT_EQ(line.sent, std::string(253, 'a') + "\x1B[0;34;40m");
}

TEST_F(PipeWriterTest, SendGoesByteForByteWithoutPipeCodes) {
    DoorSend("|15a\x1B[1;31mb");
    EXPECT_EQ(line.sent, "|15a\x1B[1;31mb");
    EXPECT_EQ(ScreenRow(1), Row80("|15ab"));
    EXPECT_EQ(AttrAt(5, 1), 0x0C);  // the emulator acted on the sequence
    EXPECT_EQ(DoorState.CurrentFore, 7);
}

TEST_F(PipeWriterTest, NewLineSendsCrLfToTheCallerAndLfCrToTheEmulator) {
    DoorNewLine();
    EXPECT_EQ(line.sent, "\r\n");
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(Column(), 1);
    // Inside a sequence the emulator collects the line end's bytes in the order it got them.
    AnsiEmulatorWrite("\x1B[");
    DoorNewLine();
    EXPECT_EQ(DoorState.EmuParamText, "\n\r");
}

TEST_F(PipeWriterTest, SendLineAddsTheLineEndEvenToAFullText) {
    DoorSendLine("abc");
    EXPECT_EQ(line.sent, "abc\r\n");
    EXPECT_EQ(ScreenRow(1), Row80("abc"));
    EXPECT_EQ(Row(), 2);
    line.sent.clear();
    Text full(std::string(255, 'z'));
    DoorSendLine(full);
    EXPECT_EQ(line.sent, std::string(255, 'z') + "\r\n");
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(DoorState.LineCount, 3);
}

TEST_F(PipeWriterTest, NewLineWithoutAnsiEndsTheLocalLine) {
    DoorState.AnsiOn = 0;
    DoorWrite("ab");
    DoorNewLine();
    DoorWriteLn("cd");
    EXPECT_EQ(line.sent, "ab\r\ncd\r\n");
    EXPECT_EQ(ScreenRow(2), Row80("cd"));
    EXPECT_EQ(Row(), 3);
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(DoorState.LineCount, 3);
}

TEST_F(PipeWriterTest, LocalModeSendsNothing) {
    DoorState.LocalMode = 1;
    DoorWriteLn("|14Hello");
    DoorSend("x");
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(ScreenRow(1), Row80("Hello"));
    EXPECT_EQ(ScreenRow(2), Row80("x"));
    EXPECT_EQ(AttrAt(1, 1), 0x0E);
}

TEST_F(PipeWriterTest, LineCountCyclesWithoutPauseWhenPausingIsOff) {
    for (int i = 1; i <= 22; ++i) DoorNewLine();
    EXPECT_EQ(DoorState.LineCount, 23);
    DoorNewLine();
    EXPECT_EQ(DoorState.LineCount, 1);
    for (int i = 1; i <= 23; ++i) DoorNewLine();
    EXPECT_EQ(DoorState.LineCount, 1);
    EXPECT_EQ(line.sent, CallerLineEnds(46));
}

TEST_F(PipeWriterTest, LineCountAboveTheCycleCountsOnWithoutPause) {
    DoorState.PauseEnabled = 1;
    DoorState.PauseHook = DoorPause;
    DoorGotoXY(1, 25);
    EXPECT_EQ(DoorState.LineCount, 25);
    for (int i = 0; i < 30; ++i) DoorNewLine();
    EXPECT_EQ(DoorState.LineCount, 55);
    EXPECT_EQ(line.sent.find("Paused"), std::string::npos);
}

const std::string kPromptSent = "\x1B[1;34m>> \x1B[1;37mPaused Hit a Key \x1B[1;34m<<";

TEST_F(PipeWriterTest, TwentyThirdLineEndPausesUntilAKeyOtherThanLineFeed) {
    DoorState.PauseEnabled = 1;
    DoorState.PauseHook = DoorPause;
    DoorSetColours(3, 1);
    line.sent.clear();
    TypeKeys("\n\nxy");
    for (int i = 1; i <= 22; ++i) DoorNewLine();
    EXPECT_EQ(line.sent, CallerLineEnds(22));
    DoorNewLine();
    // The prompt, 23 backspaces, clear to end of line, then the colours from before.
    std::string expected = CallerLineEnds(23) + kPromptSent + std::string(23, '\x08') + "\x1B[K" +
                           "\x1B[0;36;44m" + "\x1B[44m";
    EXPECT_EQ(line.sent, expected);
    EXPECT_EQ(DoorState.LineCount, 1);
    EXPECT_EQ(DoorState.CurrentFore, 3);
    EXPECT_EQ(DoorState.CurrentBack, 1);
    EXPECT_EQ(ConsoleAttr(), 0x13);
    // The line feeds and the x were taken; the y waits.
    ASSERT_FALSE(TheKeyBuffer().Empty());
    EXPECT_EQ(TheKeyBuffer().Pop().ch, 'y');
    EXPECT_TRUE(TheKeyBuffer().Empty());
}

TEST_F(PipeWriterTest, PauseLeavesTheCursorAtTheStartOfAClearedLine) {
    FillScreen('x');
    ConsoleGotoXY(1, 10);
    TypeKeys(" ");
    DoorPause();
    EXPECT_EQ(ScreenRow(10), Row80(""));
    EXPECT_EQ(Column(), 1);
    EXPECT_EQ(Row(), 10);
    EXPECT_EQ(ScreenRow(11), std::string(80, 'x'));
}

TEST_F(PipeWriterTest, CustomPromptIsErasedByItsVisibleLength) {
    DoorState.PausePrompt = "|12Wait";
    TypeKeys("k");
    DoorPause();
    EXPECT_EQ(line.sent, "\x1B[1;31mWait\x08\x08\x08\x08\x1B[K\x1B[0;37;40m\x1B[40m");
}

TEST_F(PipeWriterTest, PauseWithoutAnsiErasesWithBackspacesOnly) {
    DoorState.AnsiOn = 0;
    ConsoleGotoXY(1, 3);
    TypeKeys("k");
    DoorPause();
    EXPECT_EQ(line.sent, ">> Paused Hit a Key <<" + std::string(23, '\x08'));
    EXPECT_EQ(ScreenRow(3), Row80(""));
    EXPECT_EQ(Column(), 1);
}

}  // namespace
