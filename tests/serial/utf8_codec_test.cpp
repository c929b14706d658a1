/*
 * Checks the conversion between code page 437 and UTF-8 on the line. The encoder maps one byte at
 * a time to a glyph; the decoder takes reads of any size and carries an unfinished character over
 * to the next one. Encoded and Decoded wrap the two for the tests, and Decoded keeps one decoder
 * for all its pieces so that this carrying over is exercised.
 */
#include "platform/line/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/cp437.h"

namespace {

std::string Encoded(uint8_t byte) {
    static const Utf8Encoder encoder;
    const Utf8Glyph& glyph = encoder.Encode(byte);
    // The size is needed because the glyph of 00h is a single NUL byte.
    return std::string(reinterpret_cast<const char*>(glyph.bytes), glyph.size);
}

// Decodes bytes in the pieces given, one decoder for all of them.
std::string Decoded(std::initializer_list<std::string> pieces, bool* pending = nullptr) {
    Utf8Decoder decoder;
    std::string out;
    for (const std::string& piece : pieces) {
        // A read can put out more bytes than it takes in, as an earlier unfinished character may
        // still owe its "?". After E2 96, the single byte "x" gives the two bytes "?x".
        std::string room(piece.size() + Utf8Decoder::kCarriedOut, '\0');
        const size_t n = decoder.Decode(reinterpret_cast<const uint8_t*>(piece.data()),
                                        piece.size(), reinterpret_cast<uint8_t*>(room.data()));
        EXPECT_LE(n, room.size());
        out += room.substr(0, n);
    }
    if (pending) *pending = decoder.Pending();
    return out;
}

TEST(Utf8CodecTest, EncodesTheGlyphsOfTheHighBytesAndLeavesTheRest) {
    const struct {
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {'A', "A"},
        {0x00, ""},
        {0x1B, "\x1B"},
        {0x7F, "\x7F"},
        {0x81, "\xC3\xBC"},
        {0xE1, "\xC3\x9F"},  // u umlaut, sharp s
        {0xB0, "\xE2\x96\x91"},
        {0xB2, "\xE2\x96\x93"},  // light and dark shade
        {0xC4, "\xE2\x94\x80"},
        {0x9E, "\xE2\x82\xA7"},  // rule, peseta
        {0xFF, "\xC2\xA0"},      // no-break space: never an FFh on the line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.byte});
        // A C string cannot hold the NUL expected for 00h, so that row's empty text is replaced by
        // a string of one NUL.
        EXPECT_EQ(Encoded(c.byte), c.byte == 0 ? std::string(1, '\0') : std::string(c.utf8));
    }
    // Holds the encoder to the same glyphs as Cp437ToUtf8 and checks that each high byte survives
    // the round trip.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string utf8 = Encoded(static_cast<uint8_t>(byte));
        EXPECT_EQ(utf8, Cp437ToUtf8(std::string(1, static_cast<char>(byte))));
        EXPECT_EQ(Decoded({utf8}), std::string(1, static_cast<char>(byte)));  // and back
    }
}

// A whole character without a counterpart gives one "?", and so does a valid beginning that is
// broken off, such as F0 9F 98 before a CR. Bytes that cannot form a beginning give one each: C0
// AF and E0 80 AF make five. The pictures of control codes also become "?": the left arrow is the
// glyph of 1Bh, and decoding it to that byte would put an ESC into the input.
TEST(Utf8CodecTest, DecodesToCodePage437WithAQuestionMarkForWhatItLacks) {
    const struct {
        const char* name;
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"ascii and controls", std::string("a\0\x1B\x7F\r", 5), std::string("a\0\x1B\x7F\r", 5)},
        {"letters",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\x81\xE1"
         "e"},
        {"euro, no glyph", "\xE2\x82\xAC", "?"},
        {"four bytes, no glyph", "\xF0\x9F\x98\x80!", "?!"},
        {"box and block", "\xE2\x94\x80\xE2\x96\x88", "\xC4\xDB"},
        {"no-break space", "\xC2\xA0", "\xFF"},
        {"pictures of controls stay out", "\xE2\x98\xBA\xE2\x8C\x82\xE2\x86\x90", "???"},
        {"C1 control", "\xC2\x9B", "?"},
        {"stray continuation", "\x80\xBFx", "??x"},
        {"bytes that start nothing", "\xC0\xC1\xF5\xFF", "????"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", "?????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above 10FFFF", "\xF4\x90\x80\x80", "????"},
        {"broken off by ascii",
         "\xC3"
         "A\xE2\x82"
         "B\xF0\x9F\x98\r",
         "?A?B?\r"},
        {"broken off by a lead", "\xE2\xC3\xBC", "?\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded({c.utf8}), c.cp437);
        // Leaves at least one byte on each side. The count of "?" must not depend on where the
        // read ends.
        for (size_t cut = 1; cut < c.utf8.size(); ++cut) {  // split across two reads
            EXPECT_EQ(Decoded({c.utf8.substr(0, cut), c.utf8.substr(cut)}), c.cp437)
                << "cut at " << cut;
        }
    }
}

TEST(Utf8CodecTest, AnUnfinishedCharacterWaitsForTheNextRead) {
    bool pending = false;
    // E2 96 may still become a three-byte character, so it is held back and not yet replaced by
    // "?".
    EXPECT_EQ(Decoded({"ab\xE2\x96"}, &pending), "ab");
    EXPECT_TRUE(pending);
    EXPECT_EQ(Decoded({"ab\xE2\x96", "\x91"}, &pending), "ab\xB0");
    EXPECT_FALSE(pending);
    // The one byte beyond the count: the "?" of the broken character before it.
    EXPECT_EQ(Decoded({"\xE2\x96", "x"}, &pending), "?x");
    EXPECT_FALSE(pending);
}

}  // namespace
