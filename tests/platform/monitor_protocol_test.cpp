// The monitor socket's messages: whole screens and keys through the parser, in any pieces,
// and the streams a parser must refuse.
#include "platform/terminal/monitor_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using monitor::From;
using monitor::Parser;
using monitor::Type;

// The type is recorded before the payload is applied, so a row or cursor that ApplyToScreen turns
// down still leaves one entry in types. The result of ApplyToScreen is handed back to the parser,
// while other messages are accepted as they are.
struct Recorder final : monitor::Sink {
    bool Message(Type type, const uint8_t* payload, std::size_t size) override {
        types.push_back(type);
        if (type == Type::Key) keys.push_back(KeyStroke{payload[0], payload[1]});
        if (type == Type::Row || type == Type::Cursor) {
            return monitor::ApplyToScreen(type, payload, size, screen);
        }
        return true;
    }
    std::vector<Type> types;
    std::vector<KeyStroke> keys;
    ScreenState screen{};
};

bool Feed(Parser& parser, const std::string& bytes, Recorder& sink) {
    return parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink);
}

// Character and attribute both depend on row and column, so a shifted or swapped cell shows up in
// the comparison. Row 2, column 5 gives character 2 * 7 + 5 = 19 and attribute 2 + 5 * 3 = 17;
// larger sums keep their low eight bits.
ScreenState DoorPicture() {
    ScreenState screen{};
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            screen.cells[row][column] = Cell{static_cast<uint8_t>(row * 7 + column),
                                             static_cast<uint8_t>(row + column * 3)};
        }
    }
    // These values differ from the zeroed screen a Recorder starts with, so they can match only if
    // the cursor message carried them.
    screen.cursor_x = 42, screen.cursor_y = 20;
    screen.window = TextWindow{1, 1, 80, 24};
    screen.cursor_start = 0x20;
    return screen;
}

TEST(MonitorProtocol, AWholeScreenArrivesInAnyPieces) {
    std::string bytes;
    monitor::AppendHello(bytes);
    const ScreenState picture = DoorPicture();
    monitor::AppendWholeScreen(bytes, picture);
    monitor::AppendBell(bytes);
    monitor::AppendEnd(bytes, 255);
    // Single bytes split every header and payload, and bytes.size() delivers the stream in one
    // call. Parser and sink are new for each size, so no state carries over.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{163}, bytes.size()}) {
        Parser parser(From::Door);
        Recorder sink;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            ASSERT_TRUE(Feed(parser, bytes.substr(at, piece), sink)) << "pieces of " << piece;
        }
        // Hello, 25 rows, one cursor, then bell and end: 29 messages.
        ASSERT_EQ(sink.types.size(), 1u + 25u + 1u + 2u);
        EXPECT_EQ(sink.types.front(), Type::Hello);
        EXPECT_EQ(sink.types.back(), Type::End);
        EXPECT_EQ(std::memcmp(sink.screen.cells, picture.cells, sizeof picture.cells), 0);
        EXPECT_EQ(sink.screen.cursor_x, 42);
        EXPECT_EQ(sink.screen.cursor_y, 20);
        EXPECT_EQ(sink.screen.window.bottom, 24);
        EXPECT_EQ(sink.screen.cursor_start, 0x20);
    }
}

// Both keys share scan code 0x2E, so only ch, 0 or 3, tells them apart.
TEST(MonitorProtocol, KeysFromAMonitor) {
    std::string bytes;
    monitor::AppendKey(bytes, KeyStroke{0, 0x2E});  // Alt-C
    monitor::AppendKey(bytes, KeyStroke{3, 0x2E});  // Ctrl-C, a plain key
    Parser parser(From::Monitor);
    Recorder sink;
    ASSERT_TRUE(Feed(parser, bytes, sink));
    ASSERT_EQ(sink.keys.size(), 2u);
    EXPECT_EQ(sink.keys[0].scan, 0x2E);
    EXPECT_EQ(sink.keys[1].ch, 3);
}

// Each stream breaks the parser; nothing after the break is read.
TEST(MonitorProtocol, RefusesWhatASideDoesNotSend) {
    std::string key;
    monitor::AppendKey(key, KeyStroke{'a', 0x1E});
    std::string row;
    monitor::AppendRow(row, DoorPicture(), 3);
    std::string bad_row = row;
    // Index 3 is the first payload byte, after one type byte and two length bytes. Rows count from
    // 0 here, so 25 is the first value past the last row.
    bad_row[3] = 25;  // row 26
    std::string bad_cursor;
    monitor::AppendCursor(bad_cursor, DoorPicture());
    bad_cursor[3] = 0;  // column 0
    struct Case {
        const char* name;
        From from;
        std::string bytes;
    };
    // The explicit sizes keep the zero bytes, which would otherwise end the string. The length has
    // its low byte first: 02 00 announces the two bytes "ab".
    const Case cases[] = {
        {"a screen row from a monitor", From::Monitor, row},
        {"a key from the door", From::Door, key},
        {"an unknown type", From::Monitor,
         std::string("Z\x02\x00"
                     "ab",
                     5)},
        {"a key of the wrong length", From::Monitor,
         std::string("K\x03\x00"
                     "abc",
                     6)},
        {"a huge length", From::Door, std::string("R\xFF\xFF", 3)},
        {"a row below the screen", From::Door, bad_row},
        {"a cursor outside the screen", From::Door, bad_cursor},
    };
    for (const Case& c : cases) {
        Parser parser(c.from);
        Recorder sink;
        // A valid key and row follow each bad message, so a parser that read on could deliver more
        // to the sink. They are also far shorter than the announced 65535 bytes, so the huge
        // length has to be refused without waiting for its payload.
        EXPECT_FALSE(Feed(parser, c.bytes + key + row, sink)) << c.name;
        EXPECT_TRUE(parser.Broken()) << c.name;
        EXPECT_LE(sink.types.size(), 1u) << c.name;
    }
}

}  // namespace

namespace {

// The first argument is the peer's user id, the second the door's own. The last case shows that a
// door running as root does not accept an ordinary user.
TEST(MonitorPeer, OnlyTheSameUserOrRootIsTrusted) {
    EXPECT_TRUE(monitor::PeerTrusted(1000, 1000));
    EXPECT_TRUE(monitor::PeerTrusted(0, 1000));
    EXPECT_TRUE(monitor::PeerTrusted(0, 0));
    EXPECT_FALSE(monitor::PeerTrusted(1001, 1000));
    EXPECT_FALSE(monitor::PeerTrusted(65534, 0));
}

}  // namespace
