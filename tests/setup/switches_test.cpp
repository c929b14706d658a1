#include "door/setup/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/setup/door_state.h"
#include "platform/pc/command_line.h"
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
    uint16_t baud;
    uint8_t kind;
    uint8_t node;
};

TEST_F(SwitchesTest, TableOfCommandLines) {
    const SwitchCase cases[] = {
        {{}, "", 0, kDropFileDoorSys, 1},
        // The drop-file directory: capitals, a backslash at the end.
        {{"/Dc:\\bbs"}, "C:\\BBS\\", 0, kDropFileDoorSys, 1},
        {{"/dC:\\BBS\\"}, "C:\\BBS\\", 0, kDropFileDoorSys, 1},
        {{"/D"}, "\\", 0, kDropFileDoorSys, 1},
        {{"/D/home/bbs/node1"}, "/HOME/BBS/NODE1\\", 0, kDropFileDoorSys, 1},
        {{"/D\\first", "/Dsecond\\"}, "SECOND\\", 0, kDropFileDoorSys, 1},
        // The node: a whole number up to 255, 0 when it does not convert.
        {{"/N3"}, "", 0, kDropFileDoorSys, 3},
        {{"/n12"}, "", 0, kDropFileDoorSys, 12},
        {{"/N255"}, "", 0, kDropFileDoorSys, 255},
        {{"/N0"}, "", 0, kDropFileDoorSys, 0},
        {{"/N"}, "", 0, kDropFileDoorSys, 0},
        {{"/Nx"}, "", 0, kDropFileDoorSys, 0},
        {{"/N2 "}, "", 0, kDropFileDoorSys, 0},
        {{"/N$10"}, "", 0, kDropFileDoorSys, 16},
        {{"/N99999999999"}, "", 0, kDropFileDoorSys, 0},
        {{"/N2", "/N4"}, "", 0, kDropFileDoorSys, 4},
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
        {{"/B115200"}, "", 49664, kDropFileDoorSys, 1},
        {{"/Bfast"}, "", 0, kDropFileDoorSys, 1},
        // Not the door's: the OS/2 handle, the help switch, anything else.
        {{"/H5", "/X", "/?", "2"}, "", 0, kDropFileDoorSys, 1},
        {{"/N5", "/Dc:\\door", "/L", "/B2400"}, "C:\\DOOR\\", 2400, kDropFileLocal, 5},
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
    DoorParseSwitches();
    EXPECT_EQ(DoorState.DropFilePath.size(), 254u);
    EXPECT_EQ(DoorState.DropFilePath[253], '\\');
    EXPECT_EQ(DoorState.NodeNumber, 0);
}

// A node beyond the door's 255 would be another node under its number: the door stops.
TEST_F(SwitchesTest, ANodeTheDoorCannotCarryStopsTheDoor) {
    for (const char* node : {"/N256", "/N300", "/N-1", "/N$100"}) {
        SCOPED_TRACE(node);
        SetUp();
        SetCommandLine({node});
        EXPECT_HALT(DoorParseSwitches(), 1);
    }
}

}  // namespace
