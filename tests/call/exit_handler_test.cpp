/*
 * Ends the program through Halt and DoorFatal and checks what the door's exit handler leaves
 * behind: the bytes sent to the caller, the order of the FOSSIL calls, the local cursor and
 * colours, and the exit code. The fixture puts an earlier procedure into the exit chain, saves it
 * in DoorState.SavedExitProc and installs DoorExitHandler in front, so a halt runs the door's
 * handler first and then the saved one.
 */
#include "door/call/exit_handler.h"

#include <gtest/gtest.h>

#include "call/call_fixture.h"
#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"

namespace {

using fossil_fn::kDeinit;
using fossil_fn::kFlushOutput;
using fossil_fn::kPurgeOutput;
using fossil_fn::kStatus;
using fossil_fn::kTransmitWait;

// The exit procedure that was installed before the door's: records that it ran and what
// the door's handler had left behind by then.
struct EarlierProcedure {
    int runs = 0;
    // Stays -1 if the procedure did not run; 0 would mean it ran before the deinit.
    int deinits_before = -1;
};
// EarlierExitProc takes no arguments, so it reaches the running test's objects through these two
// pointers, which SetUp must fill before a halt.
EarlierProcedure* earlier = nullptr;
RecordingFossil* earlier_line = nullptr;
void EarlierExitProc() {
    ++earlier->runs;
    earlier->deinits_before = earlier_line->deinits;
}

// The handler chained in front of an earlier procedure, as the door start-up does it.
class ExitHandlerTest : public CallTest {
  protected:
    void SetUp() override {
        CallTest::SetUp();
        earlier = &earlier_state;
        earlier_line = &line;
        SetExitProc(EarlierExitProc);
        // Has to be read before the next call: after it GetExitProc would give DoorExitHandler,
        // and the chain would lead back to itself.
        DoorState.SavedExitProc = GetExitProc();
        SetExitProc(DoorExitHandler);
        // Cursor and colours start unlike the expected 6, 7 and 0x07, so a handler that restored
        // nothing would fail.
        ConsoleCursorShape(0, 13);
        ConsoleSetFore(14);
        ConsoleSetBack(1);
    }

    void ExpectLocalScreenRestored() {
        EXPECT_EQ(TheScreen().cursor_start, 6);
        EXPECT_EQ(TheScreen().cursor_end, 7);
        EXPECT_EQ(ConsoleAttr(), 0x07);
        EXPECT_EQ(earlier_state.runs, 1);
    }

    EarlierProcedure earlier_state;
};

TEST_F(ExitHandlerTest, WithTheCallerOnTheLineTheResetIsTheLastThingSent) {
    FossilSend("bye");
    line.calls.clear();
    EXPECT_HALT(Halt(0), 0);
    EXPECT_EQ(line.sent, "bye\x1B[0m");
    // One carrier test, then one transmit wait for each of the four bytes of ESC[0m; the flush has
    // to precede the deinit.
    EXPECT_EQ(line.Functions(),
              (std::vector<uint8_t>{kStatus, kTransmitWait, kTransmitWait, kTransmitWait,
                                    kTransmitWait, kFlushOutput, kDeinit}));
    EXPECT_EQ(earlier_state.deinits_before, 1);  // the earlier procedure runs afterwards
    ExpectLocalScreenRestored();
}

TEST_F(ExitHandlerTest, WithoutCarrierTheBufferedOutputIsDropped) {
    line.carrier = false;
    EXPECT_HALT(Halt(0), 0);
    EXPECT_EQ(line.sent, "");
    // With the caller gone, a purge takes the place of the flush, but the port is still released.
    EXPECT_EQ(line.Functions(), (std::vector<uint8_t>{kStatus, kPurgeOutput, kDeinit}));
    ExpectLocalScreenRestored();
}

TEST_F(ExitHandlerTest, InLocalModeTheSerialPortIsNotTouched) {
    DoorState.LocalMode = 1;
    EXPECT_HALT(Halt(0), 0);
    EXPECT_TRUE(line.calls.empty());
    ExpectLocalScreenRestored();
}

TEST_F(ExitHandlerTest, ItRunsOnceAndKeepsTheExitCode) {
    EXPECT_HALT(Halt(3), 3);
    EXPECT_EQ(line.deinits, 1);
    EXPECT_EQ(ExitCode(), 3);
    EXPECT_EQ(earlier_state.runs, 1);
}

TEST_F(ExitHandlerTest, FatalShowsTheMessageBeepsAndEndsWithCodeOne) {
    DoorState.LocalMode = 1;
    ConsoleWrite("start-up");
    EXPECT_HALT(DoorFatal("You need a FOSSIL DRIVER to run this DOOR!"), 1);
    EXPECT_EQ(WindowText(),
              (std::vector<std::string>{"start-up", "You need a FOSSIL DRIVER to run this DOOR!"}));
    EXPECT_EQ(AttrAt(1, 2) & 0x0F, 12);  // light red
    EXPECT_EQ(ConsoleRow(), 3);          // a line end follows the message
    EXPECT_EQ(keyboard.tones, (std::vector<unsigned>{800, 1000, 800, 1000, 0}));
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 100, 100, 100, 1000}));
    EXPECT_EQ(line.sent, "");
    ExpectLocalScreenRestored();  // the exit handler ran
}

TEST_F(ExitHandlerTest, FatalSendsNothingToTheCaller) {
    EXPECT_HALT(DoorFatal("HEY! DOOR.SYS Can't be opened for input!"), 1);
    EXPECT_EQ(line.sent, "\x1B[0m");  // only the exit handler's reset
}

}  // namespace
