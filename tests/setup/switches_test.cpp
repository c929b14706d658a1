#include "door/setup/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "platform/pc/command_line.h"
#include "setup/setup_support.h"
#include "support/fakes.h"

namespace {

class SwitchesTest : public DoorTest {
  protected:
    // The values the switches find: DoorStart's node, configuration line 3's kind.
    void SetUp() override {
        DoorTest::SetUp();
        DoorState.NodeNumber = 1;
        DoorState.DropFileKind = kDropFileDoorSys;
        DoorState.DropFilePath = "left over\\";
    }
};

struct SwitchCase {
    std::vector<std::string> parameters;
    std::string path;
    uint32_t baud;
    uint8_t kind;
    uint8_t node;
};

TEST_F(SwitchesTest, TableOfCommandLines) {
    const SwitchCase cases[] = {
        {{}, "", 0, kDropFileDoorSys, 1},
        // The drop-file directory as written (its case is its name), a backslash at the end.
        {{"/Dc:\\bbs"}, "c:\\bbs\\", 0, kDropFileDoorSys, 1},
        {{"/dC:\\BBS\\"}, "C:\\BBS\\", 0, kDropFileDoorSys, 1},
        {{"/D"}, "\\", 0, kDropFileDoorSys, 1},
        {{"/D/home/bbs/node1"}, "/home/bbs/node1\\", 0, kDropFileDoorSys, 1},
        {{"/D\\first", "/Dsecond\\"}, "second\\", 0, kDropFileDoorSys, 1},
        // The node: a whole number from 1 to 255.
        {{"/N3"}, "", 0, kDropFileDoorSys, 3},
        {{"/n12"}, "", 0, kDropFileDoorSys, 12},
        {{"/N255"}, "", 0, kDropFileDoorSys, 255},
        {{"/N$10"}, "", 0, kDropFileDoorSys, 16},
        {{"/N$ff"}, "", 0, kDropFileDoorSys, 255},
        {{"/N2", "/N4"}, "", 0, kDropFileDoorSys, 4},
        {{"/N0", "/N4"}, "", 0, kDropFileDoorSys, 4},  // the last one counts
        // Local mode.
        {{"/L"}, "", 0, kDropFileLocal, 1},
        {{"/LOCAL"}, "", 0, kDropFileLocal, 1},
        {{"/l"}, "", 0, kDropFileLocal, 1},
        {{"-L"}, "", 0, kDropFileDoorSys, 1},
        {{"L"}, "", 0, kDropFileDoorSys, 1},
        {{"/"}, "", 0, kDropFileDoorSys, 1},
        {{""}, "", 0, kDropFileDoorSys, 1},
        // The rate: low 16 bits.
        {{"/B38400"}, "", 38400, kDropFileDoorSys, 1},
        {{"/B115200"}, "", 115200, kDropFileDoorSys, 1},
        {{"/B460800"}, "", 460800, kDropFileDoorSys, 1},
        {{"/Bfast"}, "", 0, kDropFileDoorSys, 1},
        // Not the door's: the OS/2 handle, the help switch, anything else.
        {{"/H5", "/X", "/?", "2"}, "", 0, kDropFileDoorSys, 1},
        {{"/N5", "/Dc:\\door", "/L", "/B2400"}, "c:\\door\\", 2400, kDropFileLocal, 5},
    };
    for (const auto& c : cases) {
        SetUp();
        SetCommandLine(c.parameters);
        DoorParseSwitches();
        std::string shown;
        for (const auto& p : c.parameters) shown += "[" + p + "]";
        EXPECT_EQ(DoorState.DropFilePath, c.path) << shown;
        EXPECT_EQ(DoorState.BaudRate, c.baud) << shown;
        EXPECT_EQ(DoorState.DropFileKind, c.kind) << shown;
        EXPECT_EQ(DoorState.NodeNumber, c.node) << shown;
    }
}

TEST_F(SwitchesTest, LongParametersStayWithinTheText) {
    SetCommandLine({"/D" + std::string(400, 'a'), "/N" + std::string(300, '9')});
    EXPECT_HALT(DoorParseSwitches(), 1);  // no node
    EXPECT_EQ(DoorState.DropFilePath.size(), 254u);
    EXPECT_EQ(DoorState.DropFilePath[253], '\\');
}

// A node beyond the door's 255 would be another node under its number, and node 0 (also
// a value that is no number) would read DORINFO0.DEF, which DOS BBSes write for node 10:
// the door stops, and the message names the value as given.
TEST_F(SwitchesTest, ANodeTheDoorCannotCarryStopsTheDoor) {
    const struct {
        const char* node;
        const char* shown;
    } cases[] = {
        {"/N256", "Node 256 "},
        {"/N300", "Node 300 "},
        {"/N-1", "Node -1 "},
        {"/N$100", "Node 256 "},
        {"/N0", "Node 0 "},
        {"/N", "Node \"\" "},
        {"/Nx", "Node \"x\" "},
        {"/N2 ", "Node \"2 \" "},
        {"/N99999999999", "Node \"99999999999\" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        SetUp();
        SetCommandLine({c.node});
        EXPECT_HALT(DoorParseSwitches(), 1);
        EXPECT_NE(ScreenText().find(std::string(c.shown) + "is not a node this door can serve"),
                  std::string::npos)
            << ScreenText();
    }
}

}  // namespace
