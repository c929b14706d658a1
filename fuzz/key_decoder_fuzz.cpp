// Random terminal input into the local key decoder, with pauses chosen by the first byte:
// never more keys than bytes, every key either a character or an extended key, and
// nothing left waiting once the timeout has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/key_decoder.h"

namespace {

class CheckingSink : public KeySink {
  public:
    void Key(KeyStroke key) override {
        if ((key.ch == 0) == (key.scan == 0)) std::abort();
        ++keys;
    }
    void Break() override { ++keys; }
    std::size_t keys = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t pauses = bytes[0];  // bit i: a pause before every byte i mod 8
    KeyDecoder decoder;
    CheckingSink sink;
    for (std::size_t i = 1; i < size; ++i) {
        const bool pause = (pauses >> (i % 8)) & 1;
        decoder.Feed(bytes[i], pause ? KeyDecoder::kSequenceTimeoutMs : 0, sink);
    }
    decoder.Tick(KeyDecoder::kSequenceTimeoutMs, sink);
    if (decoder.Waiting() || sink.keys > size - 1) std::abort();
    return 0;
}
