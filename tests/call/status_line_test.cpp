/*
 * Checks the door's time keeping and what the sysop sees of it. The tests set a fake clock and the
 * start time or minutes allowed in DoorState, then call DoorStatusLine, which works out the
 * minutes left, draws row 25 and ends the program when none remain, or DoorCheckIdle, which ends
 * it five minutes after the last MarkActivity. Ending texts are checked on the line and on the
 * local screen, as is the short wait after them. StatusWrite is tested by itself for how it puts
 * text into video memory.
 */
#include "door/call/status_line.h"

#include <gtest/gtest.h>

#include "call/call_fixture.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"

namespace {

class StatusLineTest : public CallTest {
  protected:
    // The base set-up runs first, since the values here are meant to override its own.
    // StatusNeedsFrame makes the first refresh draw the whole line; the time check is on, so a
    // test that lets the minutes run out has to expect a halt or turn it off.
    void SetUp() override {
        CallTest::SetUp();
        DoorState.NodeNumber = 2;
        DoorState.UserName = "John Smith";
        DoorState.StatusLineOn = 1;
        DoorState.StatusNeedsFrame = 1;
        DoorState.TimeCheckOn = 1;
        DoorState.LowTimeLimit = 1;
        DoorState.MinutesAllowed = 45;
    }

    // Row 25 as drawn for the fixture's caller with the given minutes field.
    static std::string ExpectedRow(const std::string& minutes) {
        // Columns count from 1, string offsets from 0. Each text replaces as many blanks as it is
        // long, so the row stays 80 wide; a seven-character minutes field fills columns 73 to 79
        // and leaves column 80 blank.
        std::string row(80, ' ');
        auto put = [&](int column, const std::string& text) {
            row.replace(column - 1, text.size(), text);
        };
        put(1, " Node #2");
        put(10, "\xFA");
        put(12, "John Smith");
        put(43, " \xFA ");
        put(46, "ALT-C to Chat");
        put(59, " \xFA ");
        put(62, "Time Left:");
        put(73, minutes);
        return row;
    }
};

struct Elapsed {
    int now_h, now_m, now_s, start_h, start_m, start_s;
    int16_t hours, minutes, seconds;
};

// A day is added only when the hour went back. From 23:50:00 to 0:10:30 that gives 630 + 86400 -
// 85800 = 1230 s, or 20 min 30 s. From 10:30 to 10:20 the hour is the same, so no day is added and
// the -600 s come out as zero.
TEST(ElapsedTimeTest, CountsFromTheStartWithTheMidnightRule) {
    const Elapsed cases[] = {
        {0, 10, 30, 23, 50, 0, 0, 20, 30},  // across midnight
        {10, 20, 0, 10, 30, 0, 0, 0, 0},    // same hour, earlier: a negative difference
        {12, 0, 59, 12, 0, 0, 0, 0, 59},   {12, 1, 0, 12, 0, 0, 0, 1, 0},
        {13, 2, 3, 12, 0, 0, 1, 2, 3},     {23, 59, 59, 0, 0, 0, 23, 59, 59},
    };
    for (const Elapsed& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_h << ":" << c.start_m << " -> " << c.now_h << ":"
                                        << c.now_m << ":" << c.now_s);
        // Values no case expects, so an output that was left unwritten shows up.
        int16_t hours = -1, minutes = -1, seconds = -1;
        ElapsedTime(c.now_h, c.now_m, c.now_s, c.start_h, c.start_m, c.start_s, hours, minutes,
                    seconds);
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST_F(StatusLineTest, MinutesUsedDropTheSeconds) {
    struct Case {
        int start_h, start_m, start_s, now_h, now_m, now_s;
        uint16_t used;
    };
    // Hours are folded into minutes: 8:00 to 10:30 gives 2 * 60 + 30 = 150, while 59 seconds still
    // count as 0.
    const Case cases[] = {
        {23, 50, 0, 0, 10, 30, 20},  // started before midnight
        {10, 30, 0, 10, 20, 0, 0},   // the same hour the next day, earlier
        {12, 0, 0, 12, 0, 59, 0},   {12, 0, 0, 12, 1, 0, 1}, {8, 0, 0, 10, 30, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        DoorState.StartHour = c.start_h;
        DoorState.StartMinute = c.start_m;
        DoorState.StartSecond = c.start_s;
        clock.SetTime(c.now_h, c.now_m, c.now_s);
        EXPECT_EQ(DoorMinutesUsed(), c.used);
    }
}

TEST_F(StatusLineTest, MinutesLeftMayGoBelowZero) {
    DoorState.MinutesAllowed = 10;
    clock.SetTime(12, 15, 0);
    // The fixture's call starts at 12:00, so 10 allowed less 15 used gives -5; the result has to
    // stay signed.
    EXPECT_EQ(DoorMinutesLeft(), -5);
}

TEST_F(StatusLineTest, InactivityStopsAtTheLimitNotBefore) {
    struct Case {
        int start_h, start_m, start_s, now_h, now_m, now_s;
        bool stops;
    };
    const Case cases[] = {
        {12, 0, 0, 12, 4, 59, false},  // 299 s
        {12, 0, 0, 12, 5, 0, true},    // 300 s
        {23, 58, 0, 0, 2, 59, false},  // across midnight
        {23, 58, 0, 0, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now_h << ":" << c.now_m << ":" << c.now_s);
        // MarkActivity stores the current clock reading, so the start time must be set before it
        // and the later time after it.
        clock.SetTime(c.start_h, c.start_m, c.start_s);
        MarkActivity();
        clock.SetTime(c.now_h, c.now_m, c.now_s);
        if (c.stops) {
            EXPECT_HALT(DoorCheckIdle(), 0);
        } else {
            DoorCheckIdle();
        }
    }
}

TEST_F(StatusLineTest, IdleSecondsAddADayWhenTheHourWentBack) {
    clock.SetTime(23, 59, 30);
    MarkActivity();
    EXPECT_EQ(DoorState.LastActivity, 23 * 3600 + 59 * 60 + 30);
    clock.SetTime(0, 0, 10);
    // The mark is 86370 seconds after midnight and the clock now reads 10, so 10 + 86400 - 86370 =
    // 40.
    EXPECT_EQ(IdleSeconds(), 40);
}

TEST_F(StatusLineTest, TheInactivityMessageGoesToBothSidesInItsColours) {
    MarkActivity();
    clock.Advance(300 * 1000);
    EXPECT_HALT(DoorCheckIdle(), 0);
    // The text opens with a line end, which is why the local copy is looked for in row 2. "No
    // activity in " takes 15 columns, so the number sits in column 16 with a colour of its own.
    EXPECT_EQ(line.sent,
              "\r\n\x1B[40m\x1B[1;31mNo activity in \x1B[1;36m5\x1B[1;31m minutes - "
              "quitting!\r\n");
    EXPECT_EQ(WindowText(), (std::vector<std::string>{"", "No activity in 5 minutes - quitting!"}));
    EXPECT_EQ(AttrAt(1, 2), 0x0C);   // light red on black
    EXPECT_EQ(AttrAt(16, 2), 0x0B);  // the number in light cyan
}

TEST_F(StatusLineTest, TheFirstRefreshDrawsTheFrameInItsColours) {
    DoorStatusLine();
    EXPECT_EQ(DoorState.StatusNeedsFrame, 0);
    EXPECT_EQ(ScreenRow(25), ExpectedRow("45 mins"));
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(column);
        const bool separator =
            column == 10 || (column >= 43 && column <= 45) || (column >= 59 && column <= 61);
        // The high digit is the background, the low one the foreground: 0x5E is colour 14 on 5,
        // and the separators use 3 on the same 5.
        EXPECT_EQ(AttrAt(column, 25), separator ? 0x53 : 0x5E);
    }
    EXPECT_EQ(ConsoleColumn(), 1);  // the cursor has not moved
    EXPECT_EQ(ConsoleRow(), 1);
    EXPECT_EQ(line.sent, "");  // the status line is the sysop's alone
}

TEST_F(StatusLineTest, TheMinutesFieldKeepsSevenColumns) {
    struct Case {
        int16_t allowed;
        const char* field;
    };
    // The count is left-aligned in three columns and "mins" follows, so the field keeps its width
    // and a new value covers the old one completely.
    const Case cases[] = {{7, "7  mins"}, {45, "45 mins"}, {120, "120mins"}, {999, "999mins"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        DoorState.MinutesAllowed = c.allowed;
        DoorStatusLine();
        EXPECT_EQ(ScreenRow(25), ExpectedRow(c.field));
        EXPECT_EQ(AttrAt(73, 25), 0x5E);
        EXPECT_EQ(AttrAt(79, 25), 0x5E);
    }
}

TEST_F(StatusLineTest, ACountItCannotShowLeavesTheFieldAlone) {
    DoorStatusLine();
    // Four digits do not fit the three columns for the count, so the 45 drawn before stays.
    DoorState.MinutesAllowed = 1000;
    DoorStatusLine();
    EXPECT_EQ(ScreenRow(25), ExpectedRow("45 mins"));
    // Turned off before the negative count, because with the check on, having no time left ends
    // the program instead of returning.
    DoorState.TimeCheckOn = 0;
    DoorState.MinutesAllowed = -5;
    DoorStatusLine();
    EXPECT_EQ(ScreenRow(25), ExpectedRow("45 mins"));
}

TEST_F(StatusLineTest, ALongNameRunsUnderTheItemsAfterIt) {
    DoorState.UserName = Text(std::string(40, 'A'));
    DoorState.NodeNumber = 123;
    DoorStatusLine();
    const std::string row = ScreenRow(25);
    // " Node #123" fills columns 1 to 10, and the separator written later at column 10 covers the
    // 3. In the same way the 40-letter name starts at column 12 and is cut by the separator at 43,
    // leaving 31 letters.
    EXPECT_EQ(row.substr(0, 10), " Node #12\xFA");  // the third digit lies under the separator
    EXPECT_EQ(row.substr(11, 31), std::string(31, 'A'));
    EXPECT_EQ(row.substr(42, 16), " \xFA ALT-C to Chat");
}

TEST_F(StatusLineTest, EachRefreshReleasesATimeSlice) {
    DoorState.UseInt2FIdle = 1;
    DoorStatusLine();
    DoorStatusLine();
    EXPECT_EQ(host.Releases(), 2);
}

TEST_F(StatusLineTest, NoMinutesLeftShowsZeroThenEndsTheProgramLocally) {
    DoorState.UseInt2FIdle = 1;
    DoorState.MinutesAllowed = 1;
    // One minute allowed and one used leaves 0. The field is redrawn before the program ends, so
    // the sysop sees the zero.
    clock.SetTime(12, 1, 0);
    ConsoleCursorShape(0, 7);
    EXPECT_HALT(DoorStatusLine(), 0);
    EXPECT_EQ(ScreenRow(25), ExpectedRow("0  mins"));
    EXPECT_EQ(WindowText(), (std::vector<std::string>{"You ran out of time!"}));
    EXPECT_EQ(line.sent, "\r\n");  // only the line end reaches the caller
    EXPECT_EQ(TheScreen().cursor_start, 6);
    EXPECT_EQ(TheScreen().cursor_end, 7);
    // The ending comes before the refresh would release its time slice, so none is counted
    // although the INT 2Fh release is on.
    EXPECT_EQ(host.Releases(), 0);
}

TEST_F(StatusLineTest, AnOutOfTimeTextGoesToBothSides) {
    DoorState.MinutesAllowed = 0;
    DoorState.OutOfTimeText = "|12Time's up";
    EXPECT_HALT(DoorStatusLine(), 0);
    // The |12 code turns into the light red sequence on the line and takes up no columns on the
    // local screen.
    EXPECT_EQ(line.sent, "\x1B[1;31mTime's up\r\n\r\n");
    EXPECT_EQ(WindowText(), (std::vector<std::string>{"Time's up"}));
}

// Wherever the wait left the cursor (the spinner beside the menu prompt), the text starts
// a line of its own on both screens.
TEST_F(StatusLineTest, TheOutOfTimeTextStartsALineOfItsOwn) {
    const struct {
        const char* text;
        int column;
        const char* sent;
    } cases[] = {
        {"|12Time's up", 1, "\x1B[1;31mTime's up\r\n\r\n"},
        {"|12Time's up", 55, "\r\n\x1B[1;31mTime's up\r\n\r\n"},
        {"", 55, "\r\n"},  // the built-in text, on the sysop's screen only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " text " << c.text);
        line.sent.clear();
        ConsoleClear();
        ConsoleGotoXY(c.column, 20);
        DoorState.MinutesAllowed = 0;
        DoorState.OutOfTimeText = c.text;
        EXPECT_HALT(DoorStatusLine(), 0);
        EXPECT_EQ(line.sent, c.sent);
        const std::string shown = c.text[0] != 0 ? "Time's up" : "You ran out of time!";
        // From column 1 the text can use row 20 itself; from column 55 it has to move down to row
        // 21.
        EXPECT_EQ(ScreenRow(c.column == 1 ? 20 : 21).substr(0, shown.size()), shown);
    }
}

// The BBS may clear the screen as soon as it has the line back: the door lingers after its
// closing text, once the line has taken it, until the time is up, a key comes from either
// side or the caller hangs up.
TEST_F(StatusLineTest, TheClosingTextStaysToBeReadUntilAKeyOrAHangUp) {
    enum class Ending { OutOfTime, Inactivity };
    enum class Meanwhile { Nothing, CallerKey, HangUp, SysopKey };
    const struct {
        Ending ending;
        Meanwhile meanwhile;
        uint64_t lingered_ms;
    } cases[] = {
        {Ending::OutOfTime, Meanwhile::Nothing, 2000},
        {Ending::Inactivity, Meanwhile::Nothing, 2000},
        {Ending::OutOfTime, Meanwhile::CallerKey, 0},
        {Ending::Inactivity, Meanwhile::HangUp, 0},
        {Ending::OutOfTime, Meanwhile::SysopKey, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ending " << static_cast<int>(c.ending) << " meanwhile "
                                        << static_cast<int>(c.meanwhile));
        line.flushes = 0;
        // The key or the hang-up is in place before the ending starts, so the wait finds it at
        // once and no time is slept; with nothing set up the full 2000 ms pass.
        line.carrier = c.meanwhile != Meanwhile::HangUp;
        line.incoming.clear();
        if (c.meanwhile == Meanwhile::CallerKey) line.incoming.push_back('x');
        if (c.meanwhile == Meanwhile::SysopKey) TypeKeys("x");
        DoorState.OutOfTimeText = "Time's up";
        // The sleep total runs on across the cases, so only the difference counts. Moving the
        // clock with Advance does not add to it, which keeps the 300 s of inactivity out of the
        // 2000 ms.
        const uint64_t slept_before = clock.slept_ms;
        if (c.ending == Ending::OutOfTime) {
            DoorState.MinutesAllowed = 0;
            EXPECT_HALT(DoorStatusLine(), 0);
        } else {
            DoorState.MinutesAllowed = 45;
            MarkActivity();
            clock.Advance(300 * 1000);
            EXPECT_HALT(DoorCheckIdle(), 0);
        }
        EXPECT_EQ(clock.slept_ms - slept_before, c.lingered_ms);
        EXPECT_GE(line.flushes, 1) << "the line takes the text before the wait";
        while (ConsoleKeyWaiting()) ConsoleGetKey();
    }
}

TEST_F(StatusLineTest, TheTimeCheckOffLetsTheCallerGoOn) {
    DoorState.TimeCheckOn = 0;
    DoorState.MinutesAllowed = 0;
    DoorStatusLine();
    EXPECT_EQ(ScreenRow(25), ExpectedRow("0  mins"));
}

TEST_F(StatusLineTest, StatusWriteGoesStraightIntoVideoMemory) {
    ConsoleGotoXY(5, 5);
    // Arguments are column, row, text, foreground and background: 5 * 16 + 14 gives the 0x5E
    // checked below. The cell after the text keeps its 0x07, and the cursor stays where it was.
    StatusWrite(73, 25, "ABC", 14, 5);
    EXPECT_EQ(ScreenRow(25).substr(72, 4), "ABC ");
    EXPECT_EQ(AttrAt(73, 25), 0x5E);
    EXPECT_EQ(AttrAt(75, 25), 0x5E);
    EXPECT_EQ(AttrAt(76, 25), 0x07);
    EXPECT_EQ(ConsoleColumn(), 5);
    EXPECT_EQ(ConsoleRow(), 5);
}

TEST_F(StatusLineTest, StatusWriteRunsOnLikeVideoMemoryAndStopsAtItsEnd) {
    // Cells follow each other row after row: from column 79 the third letter lands in column 1 of
    // row 2. From column 78 of row 25 only three cells remain, so "xyz" fits and the rest is
    // dropped.
    StatusWrite(79, 1, "abc", 7, 0);
    EXPECT_EQ(ScreenRow(1).substr(78, 2), "ab");
    EXPECT_EQ(ScreenRow(2)[0], 'c');
    StatusWrite(78, 25, "xyz-overflow", 7, 0);
    EXPECT_EQ(ScreenRow(25).substr(77, 3), "xyz");
    EXPECT_EQ(ScreenRow(1)[0], ' ');  // nothing wraps round to the top
}

TEST_F(StatusLineTest, NormalCursorIsTheUnderline) {
    ConsoleCursorShape(0, 13);
    NormalCursor();
    EXPECT_EQ(TheScreen().cursor_start, 6);
    EXPECT_EQ(TheScreen().cursor_end, 7);
}

}  // namespace
