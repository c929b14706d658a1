// What a door and the sysop's monitors say to each other on the door's monitor socket.
//
// A message is a type byte, the payload's length in two bytes (low byte first) and the
// payload. The door sends a greeting, then frames: the screen rows that changed (all 25
// for a whole picture) and the cursor, which ends a frame; also a bell, a refusal, and the
// end of the door. A monitor sends keys. Every message has a fixed length; anything else
// is a broken peer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace monitor {

constexpr uint8_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kRowPayload = 1 + kScreenColumns * 2;  // row number, then ch, attr pairs
constexpr std::size_t kCursorPayload = 8;  // x, y, shape start, end, window l, t, r, b
constexpr std::size_t kMaxPayload = kRowPayload;

enum class Type : uint8_t {
    Hello = 'V',    // door: [version]
    Row = 'R',      // door: [row 0-24][80 x (ch, attr)]
    Cursor = 'C',   // door: the cursor, its shape and the text window; ends a frame
    Bell = 'B',     // door: []
    Refused = 'F',  // door: [reason]; the connection closes
    End = 'E',      // door: [exit code]; the door has ended
    Key = 'K',      // monitor: [character, scan code]
};

enum class RefusedReason : uint8_t { TooMany = 1 };

// Which side's messages a parser reads.
enum class From { Door, Monitor };

class Sink {
  public:
    virtual ~Sink() = default;
    // One whole message. False: the peer is broken (the parser stops).
    virtual bool Message(Type type, const uint8_t* payload, std::size_t size) = 0;
};

// Splits a byte stream into messages; bytes may come in any pieces.
class Parser {
  public:
    explicit Parser(From from) : from_(from) {}
    // False once the stream has been found broken (unknown type, wrong length, or a
    // message the sink refused); nothing more is read after that.
    bool Feed(const uint8_t* bytes, std::size_t size, Sink& sink);
    bool Broken() const { return broken_; }

  private:
    bool HeaderDone();

    From from_;
    uint8_t header_[kHeaderBytes] = {};
    std::size_t header_count_ = 0;
    uint8_t payload_[kMaxPayload] = {};
    std::size_t payload_size_ = 0, payload_count_ = 0;
    bool broken_ = false;
};

// Messages, appended to out.
void AppendHello(std::string& out);
void AppendRow(std::string& out, const ScreenState& screen, int row);  // row 0-24
void AppendCursor(std::string& out, const ScreenState& screen);
void AppendWholeScreen(std::string& out, const ScreenState& screen);
void AppendBell(std::string& out);
void AppendRefused(std::string& out, RefusedReason reason);
void AppendEnd(std::string& out, uint8_t exit_code);
void AppendKey(std::string& out, KeyStroke key);

// Carries a Row or Cursor message into a monitor's copy of the screen. False for a row
// or position outside the screen or a text window that is not one.
bool ApplyToScreen(Type type, const uint8_t* payload, std::size_t size, ScreenState& screen);

// Whom either side trusts at the other end of the socket (as SO_PEERCRED names it): its
// own user and root. The door serves no other monitor; a monitor shows nothing of, and
// types nothing into, another user's socket, which may be a fake door.
bool PeerTrusted(uid_t peer, uid_t self);

}  // namespace monitor
