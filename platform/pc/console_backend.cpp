// The backend plumbing: which screen and keyboard the emulated PC really has.
#include "platform/pc/console_backend.h"

#include "platform/pc/clock.h"

namespace {
// No terminal: the picture lives in the cell buffer only and no key ever arrives.
class MemoryBackend : public ConsoleBackend {
  public:
    void Present(const ScreenState&) override {}
    void PollKeys(KeyBuffer&) override {}
    bool HasKeyboard() const override { return false; }
    bool ShowsScreen() const override { return false; }
};

ConsoleBackend* current = nullptr;
}  // namespace

ConsoleBackend& MemoryConsoleBackend() {
    static MemoryBackend backend;
    return backend;
}

ConsoleBackend& GetConsoleBackend() {
    return current ? *current : MemoryConsoleBackend();
}

void SetConsoleBackend(ConsoleBackend* backend) {
    current = backend;
    // Waits for input wake up when the new backend's keyboard has something to say.
    SetWakeFd(WakeSource::Keyboard, GetConsoleBackend().InputFd());
}
