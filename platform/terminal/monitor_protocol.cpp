// The monitor socket's messages: framing, parsing and the screen's rows and cursor.
#include "platform/terminal/monitor_protocol.h"

#include <algorithm>

namespace monitor {

namespace {

// The one payload length each type has, or -1 when the side does not send the type.
int PayloadSize(From from, uint8_t type) {
    // A monitor may send nothing but keys, so even a valid door type such as Hello gives -1 here
    // and breaks the parser.
    if (from == From::Monitor) return type == static_cast<uint8_t>(Type::Key) ? 2 : -1;
    switch (static_cast<Type>(type)) {
        case Type::Hello:
        case Type::Refused:
        case Type::End:
            return 1;
        case Type::Row:
            return static_cast<int>(kRowPayload);
        case Type::Cursor:
            return static_cast<int>(kCursorPayload);
        case Type::Bell:
            return 0;
        default:
            return -1;
    }
}

// The size is written low byte first, as HeaderDone reads it back: a Row of 80 columns has 161
// payload bytes, sent as 0xA1, 0x00.
void AppendHeader(std::string& out, Type type, std::size_t size) {
    out += static_cast<char>(type);
    out += static_cast<char>(size & 0xFF);
    out += static_cast<char>(size >> 8);
}

// The payload must have the length PayloadSize gives for the type, or the receiving Parser breaks
// at the header.
void AppendMessage(std::string& out, Type type, std::initializer_list<uint8_t> payload) {
    AppendHeader(out, type, payload.size());
    for (uint8_t byte : payload) out += static_cast<char>(byte);
}

bool ValidWindow(const TextWindow& w) {
    // Edges count from 1 and are inclusive, so a window of one cell (left == right, top == bottom)
    // passes.
    return w.left >= 1 && w.top >= 1 && w.left <= w.right && w.top <= w.bottom &&
           w.right <= kScreenColumns && w.bottom <= kScreenRows;
}

}  // namespace

bool Parser::Feed(const uint8_t* bytes, std::size_t size, Sink& sink) {
    std::size_t at = 0;
    while (!broken_ && at < size) {
        if (header_count_ < kHeaderBytes) {
            header_[header_count_++] = bytes[at++];
            // The length is checked before any payload is copied; no accepted length exceeds
            // kMaxPayload, so payload_ cannot overflow.
            if (header_count_ == kHeaderBytes && !HeaderDone()) broken_ = true;
        } else {
            // Takes no more than this message still lacks: if 100 of a Row's 161 bytes come first,
            // the next call takes 61 and leaves the rest for the next header.
            const std::size_t take = std::min(size - at, payload_size_ - payload_count_);
            std::copy_n(bytes + at, take, payload_ + payload_count_);
            payload_count_ += take;
            at += take;
        }
        // Tested in the same pass that completes the header, so a Bell, which has no payload, is
        // delivered even when its header ends the input.
        if (!broken_ && header_count_ == kHeaderBytes && payload_count_ == payload_size_) {
            header_count_ = 0;
            // The sink gets a pointer into the parser's own buffer, which the next message
            // overwrites; it must copy what it wants to keep.
            if (!sink.Message(static_cast<Type>(header_[0]), payload_, payload_size_)) {
                broken_ = true;
            }
        }
    }
    return !broken_;
}

// A header is whole: its type must be one this side sends, with that type's length.
bool Parser::HeaderDone() {
    const int expected = PayloadSize(from_, header_[0]);
    const std::size_t size = header_[1] | (std::size_t{header_[2]} << 8);
    if (expected < 0 || size != static_cast<std::size_t>(expected)) return false;
    payload_size_ = size;
    payload_count_ = 0;
    return true;
}

void AppendHello(std::string& out) {
    AppendMessage(out, Type::Hello, {kVersion});
}

// The row is not checked here: it indexes the cells directly and must be below kScreenRows.
void AppendRow(std::string& out, const ScreenState& screen, int row) {
    AppendHeader(out, Type::Row, kRowPayload);
    out += static_cast<char>(row);
    for (const Cell& cell : screen.cells[row]) {
        out += static_cast<char>(cell.ch);
        out += static_cast<char>(cell.attr);
    }
}

// The screen is public memory: what goes out is made valid first.
void AppendCursor(std::string& out, const ScreenState& screen) {
    const TextWindow w = ValidWindow(screen.window) ? screen.window : TextWindow{};
    // ApplyToScreen refuses a position outside the screen, so it is clamped before sending: column
    // 0 goes out as 1.
    const auto x = static_cast<uint8_t>(std::clamp<int>(screen.cursor_x, 1, kScreenColumns));
    const auto y = static_cast<uint8_t>(std::clamp<int>(screen.cursor_y, 1, kScreenRows));
    AppendMessage(out, Type::Cursor,
                  {x, y, screen.cursor_start, screen.cursor_end, w.left, w.top, w.right, w.bottom});
}

// The cursor goes last because it ends the frame.
void AppendWholeScreen(std::string& out, const ScreenState& screen) {
    for (int row = 0; row < kScreenRows; ++row) AppendRow(out, screen, row);
    AppendCursor(out, screen);
}

void AppendBell(std::string& out) {
    AppendMessage(out, Type::Bell, {});
}

void AppendRefused(std::string& out, RefusedReason reason) {
    AppendMessage(out, Type::Refused, {static_cast<uint8_t>(reason)});
}

void AppendEnd(std::string& out, uint8_t exit_code) {
    AppendMessage(out, Type::End, {exit_code});
}

// Character first, then scan code: KeyQueue::Message reads them by position.
void AppendKey(std::string& out, KeyStroke key) {
    AppendMessage(out, Type::Key, {key.ch, key.scan});
}

bool ApplyToScreen(Type type, const uint8_t* payload, std::size_t size, ScreenState& screen) {
    if (type == Type::Row && size == kRowPayload) {
        const int row = payload[0];
        if (row >= kScreenRows) return false;
        for (int column = 0; column < kScreenColumns; ++column) {
            // Byte 0 is the row, so column 0 is at bytes 1 and 2, and column 79 at 159 and 160.
            screen.cells[row][column] = Cell{payload[1 + column * 2], payload[2 + column * 2]};
        }
        // Rows count from 0 in the message but from 1 in this call.
        MarkRowWritten(screen, row + 1);
        return true;
    }
    if (type == Type::Cursor && size == kCursorPayload) {
        const TextWindow window{payload[4], payload[5], payload[6], payload[7]};
        // Everything is checked before the first assignment, so a refused message leaves the
        // screen as it was.
        if (payload[0] < 1 || payload[0] > kScreenColumns || payload[1] < 1 ||
            payload[1] > kScreenRows || !ValidWindow(window)) {
            return false;
        }
        screen.cursor_x = payload[0];
        screen.cursor_y = payload[1];
        screen.cursor_start = payload[2];
        screen.cursor_end = payload[3];
        screen.window = window;
        return true;
    }
    return false;
}

bool PeerTrusted(uid_t peer, uid_t self) {
    return peer == self || peer == 0;
}

}  // namespace monitor
