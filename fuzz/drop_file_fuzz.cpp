// Random files to the door configuration reader and the three drop-file readers: whatever
// the bytes, each either reads its file or ends the program with a report, never worse.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "door/setup/config_file.h"
#include "door/setup/drop_files.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/plain_lines.h"

namespace {

// Time stands still and waits return at once, so the error pauses cost nothing.
class StillClock : public Clock {
  public:
    TimeOfDay Now() override { return {}; }
    uint64_t MonotonicMs() override { return 0; }
    void Sleep(uint32_t, bool) override {}
};

// The names are links to one input file.
constexpr const char* kInput = "input";
constexpr const char* kFiles[] = {"door.cfg", "DOOR.SYS", "DORINFO1.DEF", "door32.sys"};
std::string work_dir;

// A new file each time: truncating one in place makes ext4 flush it to disk on close.
void WriteInput(const uint8_t* data, size_t size) {
    unlink(kInput);
    std::FILE* file = std::fopen(kInput, "wb");
    if (file == nullptr) abort();
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void RemoveWorkDir() {
    for (const char* name : kFiles) unlink((work_dir + "/" + name).c_str());
    unlink((work_dir + "/" + kInput).c_str());
    rmdir(work_dir.c_str());
}

void RunReader(void (*reader)()) {
    try {
        reader();
    } catch (const ProgramHalt&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static StillClock clock;
    SetClock(&clock);
    char dir[] = "/tmp/drop_file_fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
    work_dir = dir;
    for (const char* name : kFiles) {
        if (symlink(kInput, name) != 0) abort();
    }
    atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput(data, size);
    ResetDoorState();
    ResetConsole();
    ResetExitChain();
    DoorState.ConfigFileName = "door.cfg";
    DoorState.NodeNumber = 1;
    RunReader(DoorReadConfig);
    RunReader(ReadDoorSys);
    RunReader(ReadDorinfo);
    RunReader(ReadDoor32Sys);
    ClearFossilPortLines();
    ResetReports();
    return 0;
}
