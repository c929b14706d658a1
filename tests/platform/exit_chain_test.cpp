// The exit chain: every installed procedure runs once, last installed first, on every way
// out, and the program returns the right exit code.
#include "platform/pc/exit_chain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/pc/command_line.h"
#include "platform/pc/console.h"
#include "quorbel/program.h"
#include "support/fakes.h"

namespace {

// Three exit procedures installed the DOS way: each keeps the head it found and puts it
// back when it runs, so the one installed before it runs next.
std::string ran;
ExitProcedure before_a, before_b, before_c;
int halt_in_b = -1;  // b halts with this code when not -1

void ProcA() {
    ran += 'A';
    SetExitProc(before_a);
}
void ProcB() {
    ran += 'B';
    SetExitProc(before_b);
    if (halt_in_b >= 0) Halt(halt_in_b);
}
void ProcC() {
    ran += 'C';
    SetExitProc(before_c);
}

void InstallABC() {
    before_a = GetExitProc();
    SetExitProc(ProcA);
    before_b = GetExitProc();
    SetExitProc(ProcB);
    before_c = GetExitProc();
    SetExitProc(ProcC);
}

class ExitChainTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        ran.clear();
        halt_in_b = -1;
    }
};

// Calls itself depth times, then halts with 42 (a negative depth returns at once).
int Deep(int depth) {
    if (depth < 0) return 0;
    if (depth > 0) return Deep(depth - 1) + 1;
    Halt(42);
}

TEST_F(ExitChainTest, HaltRunsTheChainOnceLastInstalledFirst) {
    InstallABC();
    EXPECT_HALT(Halt(3), 3);
    EXPECT_EQ(ran, "CBA");
    EXPECT_EQ(ExitCode(), 3);
    EXPECT_EQ(GetExitProc(), nullptr);
    EXPECT_HALT(Halt(4), 4);  // nothing is left to run
    EXPECT_EQ(ran, "CBA");
}

TEST_F(ExitChainTest, HaltFromDeepInside) {
    InstallABC();
    EXPECT_HALT(Deep(20), 42);
    EXPECT_EQ(ran, "CBA");
}

TEST_F(ExitChainTest, HaltInsideAnExitProcedureChangesTheCodeAndTheChainGoesOn) {
    InstallABC();
    halt_in_b = 9;
    EXPECT_HALT(Halt(0), 9);
    EXPECT_EQ(ran, "CBA");
    EXPECT_EQ(ExitCode(), 9);
}

TEST_F(ExitChainTest, RunErrorShowsTheNumberAndTheFile) {
    InstallABC();
    EXPECT_HALT(RunError(100, "C:\\BBS\\DOOR.SYS"), 100);
    EXPECT_EQ(ScreenRow(1).substr(0, 18), "Runtime error 100 ");
    EXPECT_EQ(ScreenRow(2).substr(0, 16), "C:\\BBS\\DOOR.SYS ");
    EXPECT_EQ(ConsoleRow(), 3);
    EXPECT_EQ(ran, "CBA");
}

// The same ways out through the program's frame, which also returns the code.
class RunProgramTest : public ExitChainTest {
  protected:
    void SetUp() override {
        ExitChainTest::SetUp();
        setenv("DOOR_CONSOLE", "none", 1);
    }
    void TearDown() override {
        ResetConsole();
        ExitChainTest::TearDown();
    }

    static int Run(void (*body)()) {
        char program[] = "quorbel";
        char argument[] = "/N2";
        char* argv[] = {program, argument, nullptr};
        return RunProgram(2, argv, body);
    }
};

TEST_F(RunProgramTest, EveryWayOutRunsTheChainOnce) {
    struct Case {
        const char* name;
        void (*body)();
        int code;
    };
    const Case cases[] = {
        {"normal end", [] { InstallABC(); }, 0},
        {"halt", [] { InstallABC(), Halt(7); }, 7},
        {"halt from deep inside", [] { InstallABC(), Deep(10); }, 42},
        {"run-time error", [] { InstallABC(), RunError(5, "X"); }, 5},
        {"break key", [] { InstallABC(), ConsoleRequestBreak(), ConsoleWrite("x"); }, 255},
        {"halt in an exit procedure", [] { InstallABC(), halt_in_b = 6, Halt(1); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetExitChain();
        ResetConsole();
        ran.clear();
        halt_in_b = -1;
        EXPECT_EQ(Run(c.body), c.code);
        EXPECT_EQ(ran, "CBA");
        EXPECT_EQ(GetExitProc(), nullptr);  // the console's own restore ran last
    }
}

TEST_F(RunProgramTest, RecordsTheCommandLine) {
    EXPECT_EQ(Run([] {
                  if (ParamCount() != 1 || !(ParamStr(1) == "/N2")) Halt(1);
              }),
              0);
}

TEST_F(RunProgramTest, AnUnexpectedExceptionStillEndsWithACode) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run([] { InstallABC(), throw std::runtime_error("boom"); }), 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    EXPECT_EQ(ran, "CBA");  // the exit chain still put everything back
    EXPECT_EQ(GetExitProc(), nullptr);
}

TEST(CommandLineTest, ParametersAreTextsOfAtMost255Bytes) {
    SetCommandLine(std::vector<std::string>{"/L", std::string(300, 'p'), ""});
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(1), "/L");
    EXPECT_EQ(ParamStr(2), std::string(255, 'p'));
    EXPECT_TRUE(ParamStr(3).empty());
    EXPECT_TRUE(ParamStr(0).empty());
    EXPECT_TRUE(ParamStr(4).empty());
    SetCommandLine(std::vector<std::string>{});
}

}  // namespace
