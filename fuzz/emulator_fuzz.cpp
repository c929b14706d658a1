// Random bytes into the local ANSI emulator, from a random window, cursor and emulator
// state, split into two writes at a random place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/output/ansi_emulator.h"
#include "fuzz_checks.h"
#include "platform/pc/console.h"

namespace {

// The first bytes of an input set the scene; the rest are the emulator's input.
constexpr std::size_t kSceneBytes = 8;

void SetScene(const uint8_t* scene) {
    ConsoleSetWindow(scene[0] % 82, scene[1] % 27, scene[2] % 82, scene[3] % 27);
    ConsoleGotoXY(scene[4] % 82, scene[5] % 27);
    DoorState.LocalMode = scene[6] & 1;
    DoorState.EmuBold = scene[6] >> 1 & 1;
    DoorState.EmuFore = scene[7] & 0x0F;
    DoorState.EmuBack = scene[7] >> 4 & 0x07;
    // Start in any of the three states, a sequence half collected in the last one.
    DoorState.EmuEscSeen = scene[6] >> 2 & 1;
    DoorState.EmuCsiSeen = DoorState.EmuEscSeen & scene[6] >> 3;
    if (DoorState.EmuCsiSeen != 0) DoorState.EmuParamText = "1;3";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static SilentFossil line;
    SetFossilDriver(&line);
    ResetDoorState();
    ResetConsole();
    if (size < kSceneBytes) return 0;
    SetScene(data);
    std::string_view bytes(reinterpret_cast<const char*>(data) + kSceneBytes, size - kSceneBytes);
    std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    AnsiEmulatorWriteBytes(bytes.substr(0, cut));
    CheckScreenAndColours();
    AnsiEmulatorWriteBytes(bytes.substr(cut));
    CheckScreenAndColours();
    return 0;
}
