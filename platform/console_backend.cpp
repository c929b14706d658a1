// STUB: to be replaced by the platform core.
#include "platform/console_backend.h"

namespace {
// Chooses where the screen goes and keys come from: the backend set, else one that shows nothing
// and adds no keys.
class MemoryBackend : public ConsoleBackend {
public:
    void Present(const ScreenState&) override {}
    void PollKeys(KeyBuffer&) override {}
};
ConsoleBackend* current = nullptr;
}  // namespace

ConsoleBackend& MemoryConsoleBackend() {
    static MemoryBackend backend;
    return backend;
}
ConsoleBackend& GetConsoleBackend() { return current ? *current : MemoryConsoleBackend(); }
// Null selects the memory backend again; ownership stays with the caller.
void SetConsoleBackend(ConsoleBackend* backend) { current = backend; }
