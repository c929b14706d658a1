// Random pipe-coded texts into DoorWrite and DoorWriteLn. Besides the screen invariants:
// for a text without ESC bytes of its own, the caller gets the same bytes with ANSI on and
// off once the colour sequences are taken out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/output/pipe_writer.h"
#include "fuzz_checks.h"
#include "platform/pc/console.h"

namespace {

SilentFossil silent;

// Records what the caller is sent.
class CapturingFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override {
        if (regs.ah() == fossil_fn::kTransmitWait) sent.push_back(static_cast<char>(regs.al()));
        silent.Interrupt14(regs);
    }
    std::string sent;
};

// The bytes without the colour sequences ESC [ digits-and-semicolons m.
std::string WithoutColourSequences(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, "\x1B[") == 0) {
            std::size_t end = bytes.find_first_not_of("0123456789;", i + 2);
            if (end != std::string::npos && bytes[end] == 'm') {
                i = end;
                continue;
            }
        }
        out.push_back(bytes[i]);
    }
    return out;
}

std::string Run(const Text& text, uint8_t ansi_on, uint8_t flags) {
    CapturingFossil line;
    SetFossilDriver(&line);
    ResetDoorState();
    ResetConsole();
    ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
    DoorState.AnsiOn = ansi_on;
    DoorState.LineCount = 1;
    DoorState.CurrentFore = flags & 0x0F;
    DoorState.CurrentBack = flags >> 4 & 0x07;
    DoorState.EmuFore = 15;
    if (flags & 0x80) {
        DoorWriteLn(text);
    } else {
        DoorWrite(text);
    }
    CheckScreenAndColours();
    SetFossilDriver(&silent);
    return line.sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Text text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::string with_ansi = Run(text, 1, data[0]);
    std::string plain = Run(text, 0, data[0]);
    if (text.view().find('\x1B') != std::string_view::npos) return 0;
    if (WithoutColourSequences(with_ansi) != plain) std::abort();
    return 0;
}
