#include "platform/line/utf8_codec.h"

#include <string>

#include "platform/pc/cp437.h"

namespace {

constexpr uint8_t kFirstHigh = 0x80;

// The first byte of a character that code page 437 may hold: below it, the pictures of
// the control bytes (and the house of 7Fh), which would reach the door as controls.
constexpr int kFirstCharacterByte = 0x80;

uint8_t ByteOf(char32_t code_point) {
    const int byte = UnicodeToCp437(code_point);
    return byte >= kFirstCharacterByte ? static_cast<uint8_t>(byte) : Utf8Decoder::kReplacement;
}

}  // namespace

Utf8Encoder::Utf8Encoder() {
    for (int byte = 0; byte < 256; ++byte) {
        Utf8Glyph& glyph = glyphs_[byte];
        if (byte < kFirstHigh) {
            glyph = {1, {static_cast<uint8_t>(byte), 0, 0}};
            continue;
        }
        std::string utf8;
        AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(byte)));
        glyph.size = static_cast<uint8_t>(utf8.size());
        for (std::size_t i = 0; i < utf8.size() && i < kLongest; ++i) {
            glyph.bytes[i] = static_cast<uint8_t>(utf8[i]);
        }
    }
}

// A lead byte, ASCII or a byte that can start nothing. The ranges of the second byte keep
// out overlong forms, surrogates and code points above 10FFFFh.
void Utf8Decoder::Start(uint8_t byte, uint8_t*& out) {
    low_ = 0x80;
    high_ = 0xBF;
    if (byte < 0x80) {
        *out++ = byte;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        missing_ = 1;
        value_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        missing_ = 2;
        value_ = byte & 0x0F;
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        missing_ = 3;
        value_ = byte & 0x07;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
    } else {
        *out++ = kReplacement;  // a stray continuation byte, C0h, C1h, F5h-FFh
    }
}

std::size_t Utf8Decoder::Decode(const uint8_t* in, std::size_t n, uint8_t* out) {
    uint8_t* const first = out;
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t byte = in[i];
        if (missing_ == 0) {
            Start(byte, out);
            continue;
        }
        if (byte < low_ || byte > high_) {
            // The character breaks off: its start is one "?", the byte begins anew.
            missing_ = 0;
            *out++ = kReplacement;
            Start(byte, out);
            continue;
        }
        value_ = (value_ << 6) | (byte & 0x3F);
        low_ = 0x80;
        high_ = 0xBF;
        if (--missing_ == 0) *out++ = ByteOf(value_);
    }
    return static_cast<std::size_t>(out - first);
}
