// Random bytes from a caller's UTF-8 line into the line's decoder, split into two reads at
// a random place: each read writes no more than its bytes plus the carried "?", the split
// changes nothing, and no control byte comes out that the caller did not send as one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/line/utf8_codec.h"

namespace {

std::vector<uint8_t> Decode(Utf8Decoder& decoder, const uint8_t* bytes, std::size_t n) {
    // Exactly the room the decoder may use, on the heap so that AddressSanitizer sees more.
    std::vector<uint8_t> out(n + Utf8Decoder::kCarriedOut);
    out.resize(decoder.Decode(bytes, n, out.data()));
    return out;
}

std::size_t Controls(const uint8_t* bytes, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += bytes[i] < 0x20 || bytes[i] == 0x7F;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    Utf8Decoder whole_decoder, split_decoder;
    std::vector<uint8_t> whole = Decode(whole_decoder, bytes, size);
    const std::size_t cut = size == 0 ? 0 : bytes[0] % (size + 1);
    std::vector<uint8_t> split = Decode(split_decoder, bytes, cut);
    std::vector<uint8_t> rest = Decode(split_decoder, bytes + cut, size - cut);
    split.insert(split.end(), rest.begin(), rest.end());
    if (split != whole || whole.size() > size) std::abort();
    if (whole_decoder.Pending() != split_decoder.Pending()) std::abort();
    if (Controls(whole.data(), whole.size()) != Controls(bytes, size)) std::abort();
    return 0;
}
