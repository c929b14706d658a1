// Random bytes from a telnet peer into the telnet filter, split into two reads at a random
// place: the caller's bytes never outnumber what came in, and the answers stay small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/telnet_filter.h"

namespace {

class CountingSink : public TelnetSink {
  public:
    void Data(const uint8_t*, size_t n) override { data += n; }
    void Reply(const uint8_t*, size_t n) override { replies += n; }
    size_t data = 0, replies = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    CountingSink sink;
    TelnetFilter filter(sink);
    std::size_t cut = size == 0 ? 0 : bytes[0] % (size + 1);
    filter.Receive(bytes, cut);
    filter.Receive(bytes + cut, size - cut);
    // Each answer (3 bytes) answers a request of at least 3 bytes.
    if (sink.data > size || sink.replies > size) std::abort();
    return 0;
}
