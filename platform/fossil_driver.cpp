// STUB: to be replaced by the Linux FOSSIL driver.
#include "platform/fossil_driver.h"

namespace {
class NoDriver : public FossilDriver {
public:
    void Interrupt14(FossilRegisters& regs) override { regs.ax = 0; }
};
FossilDriver* current = nullptr;
}  // namespace

FossilDriver& GetFossilDriver() {
    static NoDriver none;
    return current ? *current : none;
}
void SetFossilDriver(FossilDriver* driver) { current = driver; }

void FossilDriverFlushPending() {}
