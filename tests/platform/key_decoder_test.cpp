// The local key decoder: byte sequences of xterm, tmux/screen, rxvt and the Linux console
// to PC keystrokes, with the time between bytes given by the test.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One decoded event: a keystroke, or the break key.
struct Event {
    int ch;
    int scan;
    friend bool operator==(const Event&, const Event&) = default;
};
constexpr Event kBreak{-1, -1};
Event Chr(int ch) {
    return Event{ch, 0};
}
Event Ext(int scan) {
    return Event{0, scan};
}

void PrintTo(const Event& e, std::ostream* os) {
    if (e == kBreak) {
        *os << "Break";
    } else if (e.ch == 0) {
        *os << "Ext(0x" << std::hex << e.scan << ")";
    } else {
        *os << "Chr(0x" << std::hex << e.ch << ")";
    }
}

class RecordingSink : public KeySink {
  public:
    void Key(KeyStroke key) override { events.push_back(Event{key.ch, key.scan}); }
    void Break() override { events.push_back(kBreak); }
    std::vector<Event> events;
};

constexpr uint32_t kTimeout = KeyDecoder::kSequenceTimeoutMs;

// Feeds bytes as one burst (no time between them), then lets the timeout pass.
std::vector<Event> Decode(const std::string& bytes) {
    KeyDecoder decoder;
    RecordingSink sink;
    for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), 0, sink);
    decoder.Tick(kTimeout, sink);
    EXPECT_FALSE(decoder.Waiting());
    return sink.events;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Event> keys;
};

// PC scan codes, written out independently of the decoder's tables.
constexpr int kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47, kEnd = 0x4F,
              kPgUp = 0x49, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr int kF[13] = {0, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};

const std::vector<Case> kCases = {
    // Plain keys.
    {"letters and digits", "aZ7 ~", {Chr('a'), Chr('Z'), Chr('7'), Chr(' '), Chr('~')}},
    {"Enter as CR and as LF", "\r\n", {Chr(13), Chr(13)}},
    {"Backspace as DEL and as BS", "\x7F\x08", {Chr(8), Chr(8)}},
    {"Tab", "\t", {Chr(9)}},
    {"other control characters pass", "\x01\x1A", {Chr(1), Chr(26)}},
    {"Ctrl-C is the break key",
     "a\x03"
     "b",
     {Chr('a'), kBreak, Chr('b')}},
    {"NUL is no key", std::string("\0x", 2), {Chr('x')}},
    // xterm, normal cursor mode.
    {"xterm arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
    {"xterm Home End", "\x1B[H\x1B[F", {Ext(kHome), Ext(kEnd)}},
    {"xterm editing keys",
     "\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
     {Ext(kIns), Ext(kDel), Ext(kPgUp), Ext(kPgDn)}},
    {"xterm F1-F4", "\x1BOP\x1BOQ\x1BOR\x1BOS", {Ext(kF[1]), Ext(kF[2]), Ext(kF[3]), Ext(kF[4])}},
    {"xterm F5-F10",
     "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~",
     {Ext(kF[5]), Ext(kF[6]), Ext(kF[7]), Ext(kF[8]), Ext(kF[9]), Ext(kF[10])}},
    {"xterm F11 F12", "\x1B[23~\x1B[24~", {Ext(kF[11]), Ext(kF[12])}},
    {"xterm Shift-Tab", "\x1B[Z", {Ext(0x0F)}},
    // xterm with modifiers: the plain key.
    {"Ctrl-Up", "\x1B[1;5A", {Ext(kUp)}},
    {"Shift-End", "\x1B[1;2F", {Ext(kEnd)}},
    {"Shift-F1", "\x1B[1;2P", {Ext(kF[1])}},
    {"Ctrl-F5", "\x1B[15;5~", {Ext(kF[5])}},
    {"Alt-Delete", "\x1B[3;3~", {Ext(kDel)}},
    // xterm, application cursor mode (SS3).
    {"SS3 arrows", "\x1BOA\x1BOB\x1BOC\x1BOD", {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
    {"SS3 Home End", "\x1BOH\x1BOF", {Ext(kHome), Ext(kEnd)}},
    {"SS3 keypad Enter", "\x1BOM", {Chr(13)}},
    {"SS3 with modifier", "\x1BO5P", {Ext(kF[1])}},
    // tmux and screen.
    {"screen Home End", "\x1B[1~\x1B[4~", {Ext(kHome), Ext(kEnd)}},
    // rxvt.
    {"rxvt Home End", "\x1B[7~\x1B[8~", {Ext(kHome), Ext(kEnd)}},
    {"rxvt F1-F4",
     "\x1B[11~\x1B[12~\x1B[13~\x1B[14~",
     {Ext(kF[1]), Ext(kF[2]), Ext(kF[3]), Ext(kF[4])}},
    // Linux console.
    {"Linux F1-F5",
     "\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E",
     {Ext(kF[1]), Ext(kF[2]), Ext(kF[3]), Ext(kF[4]), Ext(kF[5])}},
    {"Linux unknown ESC [ [ x", "\x1B[[xq", {Chr('q')}},
    // Alt keys.
    {"Alt-C and Alt-H as ESC prefix",
     "\x1B"
     "c\x1Bh",
     {Ext(0x2E), Ext(0x23)}},
    {"Alt with Shift",
     "\x1B"
     "C\x1BH",
     {Ext(0x2E), Ext(0x23)}},
    {"Alt-digits",
     "\x1B"
     "1\x1B"
     "9\x1B"
     "0",
     {Ext(0x78), Ext(0x80), Ext(0x81)}},
    {"Alt-C and Alt-H as 8-bit meta", "\xE3\xE8", {Ext(0x2E), Ext(0x23)}},
    {"meta byte followed by a key", "\xE3x", {Ext(0x2E), Chr('x')}},
    {"meta that is no UTF-8 lead", "\xC1\xF5", {Ext(0x1E), Ext(0x16)}},
    {"meta on a non-letter is no key", "\xDB\xE0\xBFz", {Chr('z')}},
    {"Alt with punctuation is no key", "\x1B,z", {Chr('z')}},
    // ESC.
    {"ESC alone", "\x1B", {Chr(27)}},
    {"ESC ESC", "\x1B\x1B", {Chr(27), Chr(27)}},
    {"ESC then an arrow", "\x1B\x1B[A", {Chr(27), Ext(kUp)}},
    {"ESC then Enter", "\x1B\r", {Chr(27), Chr(13)}},
    {"ESC O alone is Alt-O", "\x1BO", {Ext(0x18)}},
    // UTF-8 input to code page 437.
    {"e acute", "\xC3\xA9", {Chr(0x82)}},
    {"box drawing and blocks", "\xE2\x94\x80\xE2\x96\x88", {Chr(0xC4), Chr(0xDB)}},
    {"Greek and pound", "\xCE\xB1\xC2\xA3", {Chr(0xE0), Chr(0x9C)}},
    {"characters outside code page 437",
     "\xE2\x82\xAC\xF0\x9F\x98\x80z",
     {Chr('?'), Chr('?'), Chr('z')}},
    {"pictures of control bytes are no controls", "\xE2\x98\xBAz", {Chr('?'), Chr('z')}},
    {"stray continuation bytes", "\xA9\x80z", {Chr('z')}},
    {"overlong forms", "\xC0\x80\xE0\x80\x80z", {Chr('z')}},
    {"lead without continuation", "\xE2\x94z", {Chr('z')}},
    // Unknown sequences are swallowed whole.
    {"unknown tilde key", "\x1B[99~z", {Chr('z')}},
    {"device attributes report", "\x1B[?1;2cz", {Chr('z')}},
    {"SGR mouse report", "\x1B[<0;12;5Mz", {Chr('z')}},
    {"bracketed paste marker", "\x1B[200~z", {Chr('z')}},
    {"intermediate byte", "\x1B[2$~z", {Chr('z')}},
    {"unknown final", "\x1B[5tz", {Chr('z')}},
    {"unknown SS3 final", "\x1BOxz", {Chr('z')}},
    {"overlong parameter list", "\x1B[" + std::string(40, '1') + "Az", {Chr('z')}},
    {"huge parameter", "\x1B[99999999999999~z", {Chr('z')}},
    {"ESC [ alone", "\x1B[", {}},
    // A control byte breaks a sequence off and counts on its own.
    {"Ctrl-C inside a sequence", "\x1B[1\x03", {kBreak}},
    {"ESC inside a sequence starts anew", "\x1B[1\x1B[B", {Ext(kDown)}},
    {"Enter inside SS3", "\x1BO\r", {Chr(13)}},
};

TEST(KeyDecoder, DecodesTheKeysOfEachTerminal) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
    }
}

// Every letter with Alt, by PC keyboard row, both as ESC prefix and as 8-bit meta.
TEST(KeyDecoder, AltLettersGiveTheLetterKeysScanCode) {
    const struct {
        const char* letters;
        int first_scan;
    } rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
    for (const auto& row : rows) {
        for (int i = 0; row.letters[i] != '\0'; ++i) {
            const char letter = row.letters[i];
            const std::vector<Event> expected{Ext(row.first_scan + i)};
            EXPECT_EQ(Decode(std::string{'\x1B', letter}), expected) << "ESC " << letter;
            const char meta = static_cast<char>(letter | 0x80);
            EXPECT_EQ(Decode(std::string{meta}), expected) << "meta " << letter;
        }
    }
}

// Bytes delivered in separate reads, each with the given time since the byte before.
struct Timed {
    std::string bytes;
    uint32_t gap_ms;
};

std::vector<Event> DecodeTimed(const std::vector<Timed>& reads, uint32_t final_quiet_ms) {
    KeyDecoder decoder;
    RecordingSink sink;
    for (const Timed& read : reads) {
        uint32_t gap = read.gap_ms;
        for (char c : read.bytes) {
            decoder.Feed(static_cast<uint8_t>(c), gap, sink);
            gap = 0;
        }
    }
    decoder.Tick(final_quiet_ms, sink);
    return sink.events;
}

TEST(KeyDecoder, LoneEscIsTheEscapeKeyOnlyAfterTheTimeout) {
    KeyDecoder decoder;
    RecordingSink sink;
    decoder.Feed(0x1B, 0, sink);
    decoder.Tick(kTimeout - 1, sink);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_TRUE(decoder.Waiting());
    decoder.Tick(kTimeout, sink);
    EXPECT_EQ(sink.events, std::vector<Event>{Chr(27)});
    EXPECT_FALSE(decoder.Waiting());
}

TEST(KeyDecoder, TheTimeoutSeparatesASequenceFromKeysTypedAfterEsc) {
    const std::vector<Event> up{Ext(kUp)};
    // A sequence split across reads, each part inside the timeout.
    EXPECT_EQ(DecodeTimed({{"\x1B", 0}, {"[", kTimeout - 1}, {"A", kTimeout - 1}}, 0), up);
    EXPECT_EQ(DecodeTimed({{"\x1B[1;", 0}, {"5", 10}, {"A", 10}}, 0), up);
    // ESC, a pause, then "[A" typed by hand: three keys.
    EXPECT_EQ(DecodeTimed({{"\x1B", 0}, {"[A", kTimeout}}, 0),
              (std::vector<Event>{Chr(27), Chr('['), Chr('A')}));
    // ESC, then a letter inside and outside the timeout.
    EXPECT_EQ(DecodeTimed({{"\x1B", 0}, {"h", kTimeout - 1}}, 0), std::vector<Event>{Ext(0x23)});
    EXPECT_EQ(DecodeTimed({{"\x1B", 0}, {"h", kTimeout}}, 0),
              (std::vector<Event>{Chr(27), Chr('h')}));
    // An unfinished sequence that stalls is dropped, not delivered as loose bytes.
    EXPECT_EQ(DecodeTimed({{"\x1B[1;", 0}, {"5A", kTimeout}}, 0),
              (std::vector<Event>{Chr('5'), Chr('A')}));
    EXPECT_EQ(DecodeTimed({{"\x1B[1;", 0}}, kTimeout), std::vector<Event>{});
}

TEST(KeyDecoder, AMetaLetterAndAUtf8LeadAreToldApartByTheNextByte) {
    // C3h A9h: "é" when the second byte follows in time ...
    EXPECT_EQ(DecodeTimed({{"\xC3", 0}, {"\xA9", kTimeout - 1}}, 0), std::vector<Event>{Chr(0x82)});
    // ... but a lone C3h (meta-C) when it comes too late.
    EXPECT_EQ(DecodeTimed({{"\xC3", 0}, {"\xA9", kTimeout}}, 0), std::vector<Event>{Ext(0x2E)});
    EXPECT_EQ(DecodeTimed({{"\xC3", 0}}, kTimeout - 1), std::vector<Event>{});
    EXPECT_EQ(DecodeTimed({{"\xC3", 0}}, kTimeout), std::vector<Event>{Ext(0x2E)});
    // A three-byte character split across reads.
    EXPECT_EQ(DecodeTimed({{"\xE2", 0}, {"\x94", 5}, {"\x80", 5}}, 0),
              std::vector<Event>{Chr(0xC4)});
}

TEST(KeyDecoder, SequencesSplitAtEveryByteGiveTheSameKeys) {
    for (const Case& c : kCases) {
        std::vector<Timed> reads;
        for (char byte : c.bytes) reads.push_back({std::string(1, byte), 1});
        EXPECT_EQ(DecodeTimed(reads, kTimeout), c.keys) << c.what;
    }
}

}  // namespace
