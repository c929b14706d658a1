/*
 * Checks how the door finds its multitasker and how it then gives up time. The probes go to a
 * scripted host that records the interrupt and registers of its calls; DoorDefaults turns the
 * answers into DoorState.UnderDesqview and UseInt2FIdle, and GiveTimeSlice uses that result to
 * pick its release without probing again.
 */
#include "door/call/multitasker.h"

#include <gtest/gtest.h>

#include "call/call_fixture.h"
#include "door/setup/door_start.h"
#include "door/state/door_state.h"

namespace {

class MultitaskerTest : public CallTest {};

TEST_F(MultitaskerTest, TheDesqviewCheckIsAnImpossibleSetDate) {
    EXPECT_FALSE(DesqviewPresent());
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].interrupt, 0x21);
    // DOS function 0x2B takes the year in CX, the month in DH and the day in DL. DX 0x5351 means
    // month 83, day 81, which DOS refuses with AL 0xFF, so the check cannot change the date.
    EXPECT_EQ(host.calls[0].regs.ax, 0x2B01);
    EXPECT_EQ(host.calls[0].regs.cx, 0x4445);
    EXPECT_EQ(host.calls[0].regs.dx, 0x5351);
    host.desqview_al = 0x00;  // DESQview answers
    EXPECT_TRUE(DesqviewPresent());
}

TEST_F(MultitaskerTest, OnlyAVersionNumberInAlMeansEnhancedMode) {
    struct Case {
        uint8_t al;
        bool enhanced;
    };
    const Case cases[] = {{0x00, false}, {0x80, false}, {0x01, false},
                          {0xFF, false}, {0x03, true},  {0x04, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.al);
        host.enhanced_al = c.al;
        EXPECT_EQ(WindowsEnhancedMode(), c.enhanced);
        EXPECT_EQ(host.calls.back().interrupt, 0x2F);
        EXPECT_EQ(host.calls.back().regs.ax, 0x1600);
    }
}

TEST_F(MultitaskerTest, DosVersionIsTheMajorVersionInAl) {
    host.dos_major = 20;
    EXPECT_EQ(DosVersion(), 20);
    EXPECT_EQ(host.calls.back().interrupt, 0x21);
    EXPECT_EQ(host.calls.back().regs.ah(), 0x30);
}

// Detection at load, then what a release does, for each kind of host.
TEST_F(MultitaskerTest, DetectionOrderAndTheReleaseItChooses) {
    struct Case {
        const char* name;
        uint8_t desqview_al, enhanced_al, dos_major;
        uint8_t under_desqview, use_int2f;
        size_t checks;          // multitasker calls made by the detection
        int release_interrupt;  // 0: no call at all
    };
    // The checks column shows where detection stops: one call when DESQview answers, two when
    // enhanced mode does, three when the DOS version has to decide. The first row would pass all
    // three tests, so it proves that DESQview wins. Without the first two, version 10 or 20
    // selects INT 2Fh and version 6 selects no release.
    const Case cases[] = {
        {"DESQview", 0x02, 0x04, 20, 1, 0, 1, 0x15},
        {"Windows enhanced mode", 0xFF, 0x03, 7, 0, 1, 2, 0x2F},
        {"Windows not in enhanced mode", 0xFF, 0x00, 6, 0, 0, 3, 0},
        {"Windows/386", 0xFF, 0xFF, 6, 0, 0, 3, 0},
        {"Windows not enhanced, OS/2 version", 0xFF, 0x80, 10, 0, 1, 3, 0x2F},
        {"OS/2 2.x DOS box", 0xFF, 0x00, 20, 0, 1, 3, 0x2F},
        {"plain DOS", 0xFF, 0x00, 6, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped so that the count covers only this case's detection.
        host.calls.clear();
        host.desqview_al = c.desqview_al;
        host.enhanced_al = c.enhanced_al;
        host.dos_major = c.dos_major;
        DoorDefaults();
        EXPECT_EQ(DoorState.UnderDesqview, c.under_desqview);
        EXPECT_EQ(DoorState.UseInt2FIdle, c.use_int2f);
        EXPECT_EQ(host.calls.size(), c.checks);

        host.calls.clear();
        GiveTimeSlice();
        if (c.release_interrupt == 0) {
            EXPECT_TRUE(host.calls.empty());
        } else {
            ASSERT_EQ(host.calls.size(), 1u);
            EXPECT_EQ(host.calls[0].interrupt, c.release_interrupt);
            EXPECT_EQ(host.calls[0].regs.ax, c.release_interrupt == 0x15 ? 0x1000 : 0x1680);
        }
    }
}

TEST_F(MultitaskerTest, TheLinuxHostOffersTheMultiplexRelease) {
    SetMultitaskerHost(nullptr);
    EXPECT_FALSE(DesqviewPresent());
    EXPECT_TRUE(WindowsEnhancedMode());
    EXPECT_EQ(DosVersion(), 7);
    DoorDefaults();
    EXPECT_EQ(DoorState.UnderDesqview, 0);
    EXPECT_EQ(DoorState.UseInt2FIdle, 1);
}

}  // namespace
