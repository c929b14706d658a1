// Random bytes into both sides' monitor parsers, in two pieces split where the first byte
// says: no more messages than the bytes can hold, and the monitor's copy of the screen
// stays a valid screen (cursor inside it, a real text window).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/monitor_protocol.h"

namespace {

class Checker final : public monitor::Sink {
  public:
    bool Message(monitor::Type type, const uint8_t* payload, std::size_t size) override {
        ++messages;
        if (type == monitor::Type::Row || type == monitor::Type::Cursor) {
            return monitor::ApplyToScreen(type, payload, size, screen);
        }
        return true;
    }
    std::size_t messages = 0;
    ScreenState screen{};
};

void Check(monitor::From from, const uint8_t* bytes, std::size_t size, std::size_t split) {
    monitor::Parser parser(from);
    Checker sink;
    parser.Feed(bytes, split, sink);
    parser.Feed(bytes + split, size - split, sink);
    const ScreenState& s = sink.screen;
    const TextWindow& w = s.window;
    const bool valid = s.cursor_x >= 1 && s.cursor_x <= kScreenColumns && s.cursor_y >= 1 &&
                       s.cursor_y <= kScreenRows && w.left >= 1 && w.left <= w.right &&
                       w.right <= kScreenColumns && w.top >= 1 && w.top <= w.bottom &&
                       w.bottom <= kScreenRows;
    if (!valid || sink.messages > size / monitor::kHeaderBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t split = bytes[0] % size;
    Check(monitor::From::Monitor, bytes + 1, size - 1, split);
    Check(monitor::From::Door, bytes + 1, size - 1, split);
    return 0;
}
