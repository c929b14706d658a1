/*
 * Feeds raw telnet bytes to a TelnetFilter and checks the two streams it makes of them: data for
 * the door and replies for the peer. Recorder collects both through the TelnetSink callbacks. The
 * table test uses a new filter per run, fed whole or byte by byte, while the negotiation tests
 * keep one filter over several reads because its answers depend on what was agreed before. The
 * last two tests cover compression markers sent by the peer.
 */
#include "platform/line/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Telnet bytes, spelled out.
#define T_IAC "\xFF"
// These are macros so that neighbouring literals join into one, whose full length sizeof can see.
// Keeping each escape in its own literal also stops a hex digit that follows from being read as
// part of it.
#define T_WILL "\xFB"
#define T_WONT "\xFC"
#define T_DO "\xFD"
#define T_DONT "\xFE"
#define T_SB "\xFA"
#define T_SE "\xF0"
#define T_NOP "\xF1"
#define T_BINARY "\x00"
#define T_ECHO "\x01"
#define T_SGA "\x03"
#define T_TTYPE "\x18"
#define T_NAWS "\x1F"
#define T_COMPRESS2 "\x56"

// The length is passed because T_BINARY is a NUL, at which a string built from the pointer alone
// would end.
std::string Bytes(const char* text, size_t n) {
    return std::string(text, n);
}
// The 1 taken off is the terminating NUL. Use it on literals only: for a pointer, sizeof would
// give the pointer's size.
#define B(literal) Bytes(literal, sizeof(literal) - 1)

// Appends, so the result is the same however many callbacks the filter uses to deliver the bytes.
class Recorder : public TelnetSink {
  public:
    void Data(const uint8_t* bytes, size_t n) override { data.append(bytes, bytes + n); }
    void Reply(const uint8_t* bytes, size_t n) override { replies.append(bytes, bytes + n); }
    std::string data, replies;
};

struct Fed {
    std::string data, replies;
};

// Builds a new filter on each call, so options agreed in one case cannot silence the replies of
// the next.
Fed Feed(const std::string& input, bool byte_by_byte) {
    Recorder sink;
    TelnetFilter filter(sink);
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    if (byte_by_byte) {
        for (size_t i = 0; i < input.size(); ++i) filter.Receive(bytes + i, 1);
    } else {
        filter.Receive(bytes, input.size());
    }
    return {sink.data, sink.replies};
}

struct FilterCase {
    const char* name;
    std::string input, data, replies;
};

TEST(TelnetFilterTest, DataAndAnswersWholeAndSplitAcrossReads) {
    // A LF or NUL is dropped only when it follows a CR: "\r\r\n" gives two CRs, while a lone LF or
    // NUL stays. A command in between does not break the pair, so CR, IAC NOP, NUL still gives one
    // CR. Requests are refused in kind: DO is answered with WONT, WILL with DONT.
    const FilterCase cases[] = {
        {"plain text", "Hello, caller", "Hello, caller", ""},
        {"CR NUL", B("a\r\0b"), "a\rb", ""},
        {"CR LF", "a\r\nb", "a\rb", ""},
        {"CR CR LF", "\r\r\n", "\r\r", ""},
        {"lone LF stays", "\n\n", "\n\n", ""},
        {"NUL not after CR stays", B("\0x"), B("\0x"), ""},
        {"doubled IAC", B(T_IAC T_IAC "z"), "\xFFz", ""},
        {"we echo", B(T_IAC T_DO T_ECHO), "", B(T_IAC T_WILL T_ECHO)},
        {"we suppress go-ahead", B(T_IAC T_DO T_SGA), "", B(T_IAC T_WILL T_SGA)},
        {"they suppress go-ahead", B(T_IAC T_WILL T_SGA), "", B(T_IAC T_DO T_SGA)},
        {"binary both ways", B(T_IAC T_WILL T_BINARY T_IAC T_DO T_BINARY), "",
         B(T_IAC T_DO T_BINARY T_IAC T_WILL T_BINARY)},
        {"they may not echo", B(T_IAC T_WILL T_ECHO), "", B(T_IAC T_DONT T_ECHO)},
        {"other options refused", B(T_IAC T_DO T_TTYPE T_IAC T_WILL T_NAWS), "",
         B(T_IAC T_WONT T_TTYPE T_IAC T_DONT T_NAWS)},
        {"a repeated request is answered once", B(T_IAC T_DO T_ECHO T_IAC T_DO T_ECHO), "",
         B(T_IAC T_WILL T_ECHO)},
        {"commands and subnegotiation dropped",
         B("ab" T_IAC T_NOP "c" T_IAC T_SB T_NAWS "\x00\x50\x00\x18" T_IAC T_SE "d"), "abcd", ""},
        {"CR, command, NUL", B("x\r" T_IAC T_NOP "\0y"), "x\ry", ""},
    };
    for (const FilterCase& c : cases) {
        // Both runs must give the same result, so a pending CR, a lone IAC or a half-read
        // subnegotiation has to survive from one Receive to the next.
        for (bool split : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (split ? ", byte by byte" : ", whole"));
            Fed fed = Feed(c.input, split);
            EXPECT_EQ(fed.data, c.data);
            EXPECT_EQ(fed.replies, c.replies);
        }
    }
}

TEST(TelnetFilterTest, OffersSettleWithoutLoops) {
    Recorder sink;
    TelnetFilter filter(sink);
    filter.Offer();
    EXPECT_EQ(sink.replies, B(T_IAC T_WILL T_ECHO T_IAC T_WILL T_SGA T_IAC T_DO T_SGA));
    // Drops the offers, so the checks below see only what the filter answers.
    sink.replies.clear();

    auto feed = [&](const std::string& bytes) {
        filter.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    // These are the answers to our three offers. Replying to an answer could set off an endless
    // exchange.
    feed(B(
        T_IAC T_DO T_ECHO T_IAC T_DO T_SGA T_IAC T_WILL T_SGA));  // the peer agrees: nothing to say
    EXPECT_EQ(sink.replies, "");
    feed(B(T_IAC T_DO T_ECHO T_IAC T_WILL T_SGA));  // says it again: still nothing
    EXPECT_EQ(sink.replies, "");
    feed(B(T_IAC T_DONT T_ECHO));  // the peer echoes itself after all: we confirm once
    EXPECT_EQ(sink.replies, B(T_IAC T_WONT T_ECHO));
    // The option is already off, so nothing is added. replies was not cleared, and the unchanged
    // expectation proves the single WONT.
    feed(B(T_IAC T_DONT T_ECHO));
    EXPECT_EQ(sink.replies, B(T_IAC T_WONT T_ECHO));
    EXPECT_EQ(sink.data, "");
}

// The refused options never came into force, so the DONT and WONT change nothing and need no
// confirmation, unlike a DONT for an option that was agreed.
TEST(TelnetFilterTest, RefusedOffersEndTheNegotiation) {
    Recorder sink;
    TelnetFilter filter(sink);
    filter.Offer();
    sink.replies.clear();
    std::string refusal = B(T_IAC T_DONT T_ECHO T_IAC T_DONT T_SGA T_IAC T_WONT T_SGA);
    filter.Receive(reinterpret_cast<const uint8_t*>(refusal.data()), refusal.size());
    EXPECT_EQ(sink.replies, "");  // a refused offer is not repeated
}

// What follows the marker in the same read is dropped, so only the "a" before it arrives. The next
// read is handled as plain telnet again, and its CR LF becomes a CR.
TEST(TelnetFilterTest, CompressionStartFromThePeerIsIgnored) {
    Recorder sink;
    TelnetFilter filter(sink);
    std::string marker = B("a" T_IAC T_SB T_COMPRESS2 T_IAC T_SE "\x78\x9C garbage");
    filter.Receive(reinterpret_cast<const uint8_t*>(marker.data()), marker.size());
    std::string later = "plain\r\n";
    filter.Receive(reinterpret_cast<const uint8_t*>(later.data()), later.size());
    EXPECT_EQ(sink.data, "aplain\r");
}

// The marker is also completed by any other byte after an IAC inside it, and a stream that
// does not inflate once made libtelnet write through a freed pointer. However the reads are
// cut, the door never gets more than came in, and nothing after a marker in the same read.
TEST(TelnetFilterTest, CompressionMarkersThatOnceCrashedTheParser) {
    struct Case {
        std::string input;
        bool plain_after;   // the read after it comes through
        const char* whole;  // the door's bytes when it comes in one read
    };
    // In the first row the "A" after the IAC completes the marker and the rest of that read is
    // dropped, which leaves "b" plus the later "ok". In the second, the "x" after two markers goes
    // the same way. The last row has no fixed result, so only the size limit applies to it.
    const Case cases[] = {
        {B("b" T_IAC T_SB T_COMPRESS2 T_IAC "A8O"
           "\0garbage"),
         true, "bok"},
        {B(T_IAC T_SB T_COMPRESS2 T_IAC T_SE T_IAC T_SB T_COMPRESS2 T_IAC T_SE "x"), true, "ok"},
        // found by the fuzzer: cut after its third byte, it crashed the parser; some cuts
        // leave an unfinished subnegotiation that swallows what follows
        {std::string("\xFF\xFA\x56\xFF\x41\x38\x4F\x00\xFF\x00\x00\xFF\xFA\x24\x00\xFF"
                     "\x00\xFA\x24\x00\xFF\x00\xFA\x24\x00\xFF\x0D\xFA\x24\x00\xFF\x2A"
                     "\xFA\x24\x00\xFF\x82\xFF\xFF\xFA\x24\x00\xFF\x61\xFA\x24\x00\xFF"
                     "\x00\xFF\xFF\xFF\xFF\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                     62),
         false, nullptr},
    };
    for (const auto& [input, plain_after, whole] : cases) {
        // Runs from 0 to the full size, so at either end one of the two reads is empty and Receive
        // has to cope with a length of zero.
        for (size_t cut = 0; cut <= input.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Recorder sink;
            TelnetFilter filter(sink);
            const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
            filter.Receive(bytes, cut);
            filter.Receive(bytes + cut, input.size() - cut);
            std::string later = "ok";
            filter.Receive(reinterpret_cast<const uint8_t*>(later.data()), later.size());
            EXPECT_LE(sink.data.size(), input.size() + later.size());
            if (plain_after) {
                EXPECT_TRUE(sink.data.ends_with("ok")) << sink.data;
            }
            // At this cut the first read holds the whole input, so the result is exact. A cut just
            // behind a marker turns the rest into a read of its own, which may come through as
            // plain data.
            if (whole && cut == input.size()) {
                EXPECT_EQ(sink.data, whole);
            }
        }
    }
}

}  // namespace
