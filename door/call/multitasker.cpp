// Multitasker detection and the time-slice release: DESQview, Windows enhanced mode or an
// OS/2 DOS box, as the emulated PC's host answers for them.
#include "door/call/multitasker.h"

#include "door/state/door_state.h"
#include "platform/pc/multitasker_host.h"

namespace {

// DOS refuses the impossible date with AL = FFh; DESQview answers with its version.
constexpr uint8_t kNotDesqview = 0xFF;

bool IsEnhancedModeAnswer(uint8_t al) {
    // 00h and 80h: no enhanced mode; 01h and FFh: Windows/386 2.x.
    return al != 0x00 && al != 0x01 && al != 0x80 && al != 0xFF;
}

}  // namespace

bool DesqviewPresent() {
    DosRegisters regs;
    regs.ax = multitasker_call::kDesqviewCheck;
    regs.cx = multitasker_call::kDesqviewCheckCx;
    regs.dx = multitasker_call::kDesqviewCheckDx;
    GetMultitaskerHost().Interrupt21(regs);
    return regs.al() != kNotDesqview;
}

bool WindowsEnhancedMode() {
    DosRegisters regs;
    regs.ax = multitasker_call::kEnhancedModeCheck;
    GetMultitaskerHost().Interrupt2F(regs);
    return IsEnhancedModeAnswer(regs.al());
}

uint8_t DosVersion() {
    DosRegisters regs;
    regs.set_ah(multitasker_call::kDosVersion);
    GetMultitaskerHost().Interrupt21(regs);
    return regs.al();
}

void GiveTimeSlice() {
    DosRegisters regs;
    if (DoorState.UnderDesqview != 0) {
        regs.ax = multitasker_call::kDesqviewPause;
        GetMultitaskerHost().Interrupt15(regs);
    } else if (DoorState.UseInt2FIdle != 0) {
        regs.ax = multitasker_call::kReleaseSlice;
        GetMultitaskerHost().Interrupt2F(regs);
    }
}
