// Code page 437 glyphs against Unicode, and the PC/ANSI colour swap.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/pc/pc_colour.h"

namespace {

// Checks the byte-to-glyph table in both directions, the UTF-8 built from it, and the swap between
// PC and ANSI colour numbers.
TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> glyphs;
    // Byte 0 is left out because it shows the same blank as 0x20 and would count as a repeated
    // glyph; the blank maps back to 0x20.
    for (int byte = 1; byte < 256; ++byte) {
        const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(byte));
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F) << "byte " << byte << " shows a control";
        EXPECT_TRUE(glyphs.insert(glyph).second) << "byte " << byte << " repeats a glyph";
        EXPECT_EQ(UnicodeToCp437(glyph), byte);
    }
    EXPECT_EQ(Cp437ToUnicode(0x00), U' ');  // NUL shows as a blank
}

TEST(Cp437, GlyphsTheDoorDrawsWith) {
    const struct {
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x01, "\u263A"}, {0x03, "\u2665"}, {0x10, "\u25BA"}, {0x1B, "\u2190"}, {0x7F, "\u2302"},
        {0x82, "\u00E9"}, {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xC4, "\u2500"},
        {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE6, "\u00B5"}, {0xFE, "\u25A0"},
        {0xFF, "\u00A0"}, {'\\', "\\"},     {'~', "~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
            << "byte " << int{c.byte};
    }
}

TEST(Cp437, CodePointsWithoutAByte) {
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign
    EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
    // Byte 0x07 does have a glyph, but under another code point, so looking up the control code
    // itself finds nothing.
    EXPECT_EQ(UnicodeToCp437(0x07), -1);  // a control character is no glyph
}

TEST(Cp437, Utf8OfEveryLength) {
    std::string out;
    // One code point for each UTF-8 length, one to four bytes, so the expected string is 1 + 2 + 3
    // + 4 = 10 bytes long.
    for (char32_t c : {U'A', U'\u00E9', U'\u2500', char32_t{0x1F600}}) AppendUtf8(out, c);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80");
}

TEST(PcColour, SwapRedBlueConvertsAllSixteenColoursBothWays) {
    // PC: 1 blue, 3 cyan, 4 red, 6 brown; ANSI: 1 red, 3 yellow, 4 blue, 6 cyan.
    const uint8_t ansi_of_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (uint8_t pc = 0; pc < 16; ++pc) {
        // The swap exchanges bits 0 and 2 and keeps the green and bright bits: 3 (011) becomes 6
        // (110), while 5 and 7 stay. Applied twice it gives the first number back, so one function
        // serves both directions.
        EXPECT_EQ(SwapRedBlue(pc), ansi_of_pc[pc]) << "PC colour " << int{pc};
        EXPECT_EQ(SwapRedBlue(ansi_of_pc[pc]), pc);
    }
}

}  // namespace
