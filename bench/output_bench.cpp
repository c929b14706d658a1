// Throughput of the local ANSI emulator into the cell buffer (memory backend), and the cost
// of writing one pipe-coded listing row with and without a caller on the line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "door/output/ansi_control.h"
#include "door/output/ansi_emulator.h"
#include "door/output/pipe_writer.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"

namespace {

// A driver that takes every byte and does nothing with it.
class NullFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override { regs.ax = 0x6080; }
};

void ResetDoor(uint8_t local_mode) {
    static NullFossil line;
    SetFossilDriver(&line);
    SetConsoleBackend(nullptr);  // memory only
    ResetDoorState();
    ResetConsole();
    DoorState.LocalMode = local_mode;
    DoorState.AnsiOn = 1;
    DoorState.LineCount = 1;
    DoorState.EmuFore = 15;
    ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
}

// One screen of a traffic listing as the caller gets it: placements, colours, box-drawing
// rules and text, about 2 KB.
std::string ListingScreen() {
    std::string s = "\x1B[2J\x1B[1;1H\x1B[1;33m                    Outbound Mail Traffic\r\n";
    s += "\x1B[1;35mSystem Name                 \x1B[1;33mDate         \x1B[1;31mNodeNum\r\n";
    for (int i = 0; i < 6; ++i) s += "\x1B[1;34m\xC4\xC4\xC4\xC4\xC4\x1B[1;32m\xC4\xC4\xC4\xC4\xC4";
    s += "\x1B[0;37m\r\n";
    for (int row = 5; row < 21; row += 2) {
        std::string r = std::to_string(row);
        s += "\x1B[" + r + ";1H\x1B[1;35mThe Example Fido System\x1B[40m";
        s += "\x1B[" + std::to_string(row + 1) + ";1H\x1B[1;36mSomewhere, Some Country\x1B[40m";
        s += "\x1B[" + r + ";29H\x1B[1;33m14\x1B[1;37m/\x1B[1;33m12\x1B[1;37m/\x1B[1;33m1996";
        s += "\x1B[" + r + ";42H2\x1B[1;37m:\x1B[1;31m280\x1B[1;37m/\x1B[1;31m1234";
        s += "\x1B[" + r + ";60H\x1B[0;31m12345\x1B[" + r + ";70H678\x1B[K\t|\r\n";
    }
    return s;
}

// The stream cut into texts of at most 255 bytes, as DoorSend hands them over.
std::vector<Text> AsTexts(const std::string& stream) {
    std::vector<Text> texts;
    for (std::size_t i = 0; i < stream.size(); i += Text::kCapacity) {
        texts.emplace_back(std::string_view(stream).substr(i, Text::kCapacity));
    }
    return texts;
}

void BM_EmulatorMixedStream(benchmark::State& state) {
    ResetDoor(1);
    std::string stream;
    while (stream.size() < 64 * 1024) stream += ListingScreen();
    std::vector<Text> texts = AsTexts(stream);
    for (auto _ : state) {
        for (const Text& t : texts) AnsiEmulatorWrite(t);
        benchmark::DoNotOptimize(TheScreen().cells[0][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_EmulatorMixedStream);

void BM_EmulatorPlainText(benchmark::State& state) {
    ResetDoor(1);
    std::string line = std::string(78, 'x') + "\r\n";
    std::string stream;
    while (stream.size() < 64 * 1024) stream += line;
    std::vector<Text> texts = AsTexts(stream);
    for (auto _ : state) {
        for (const Text& t : texts) AnsiEmulatorWrite(t);
        benchmark::DoNotOptimize(TheScreen().cells[0][0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_EmulatorPlainText);

// The first line of one connection in the listing: name, date, address, counts.
const Text kListingRow =
    "|13The Example Fido System |14|0914|15/|1412|15/|141996 |122|15:|12280|15/|121234"
    "|15.|120 |0412345 678";

void BM_DoorWriteListingRow(benchmark::State& state) {
    ResetDoor(static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) {
        DoorGotoXY(1, 5);
        DoorWrite(kListingRow);
    }
    state.SetLabel(state.range(0) != 0 ? "local mode" : "with a caller");
}
BENCHMARK(BM_DoorWriteListingRow)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
