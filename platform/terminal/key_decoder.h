// Turns the bytes a UTF-8 terminal sends for key presses into PC keystrokes: plain
// characters, and extended keys (character 0 + PC scan code) for cursor, function and Alt
// keys, as xterm, tmux/screen and the Linux console send them. Ctrl-C is the break key.
// A pure state machine: no I/O, no clock; the caller passes the time since the last byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/keyboard.h"

// Where decoded keys go.
class KeySink {
  public:
    virtual ~KeySink() = default;
    virtual void Key(KeyStroke key) = 0;
    virtual void Break() = 0;  // Ctrl-C
};

class KeyDecoder {
  public:
    // A pause this long after ESC (or after a byte that may be an 8-bit meta letter or the
    // lead of a UTF-8 character) ends what came so far: terminals send a key's sequence in
    // one write, and nobody types two keys 50 ms apart.
    static constexpr uint32_t kSequenceTimeoutMs = 50;
    // Parameter bytes kept of one control sequence; the keys need at most five. A longer
    // sequence is read to its end and dropped.
    static constexpr std::size_t kMaxParameterBytes = 16;

    // One byte from the terminal, ms_since_last_byte after the byte before it.
    void Feed(uint8_t byte, uint32_t ms_since_last_byte, KeySink& sink);
    // No byte has come for ms_since_last_byte: completes a lone ESC or meta byte once the
    // pause reaches the timeout, or drops an unfinished sequence.
    void Tick(uint32_t ms_since_last_byte, KeySink& sink);
    // True while a sequence has begun and waits for more bytes or its timeout.
    bool Waiting() const { return state_ != State::Ground; }

  private:
    enum class State { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

    void Step(uint8_t byte, KeySink& sink);
    void Ground(uint8_t byte, KeySink& sink);
    void HighByte(uint8_t byte, KeySink& sink);
    void Escape(uint8_t byte, KeySink& sink);
    void Csi(uint8_t byte, KeySink& sink);
    void Ss3(uint8_t byte, KeySink& sink);
    void LinuxFunction(uint8_t byte, KeySink& sink);
    void Utf8(uint8_t byte, KeySink& sink);
    void Expire(KeySink& sink);
    void Begin(State state);
    bool CollectParameter(uint8_t byte);
    void FinishCsi(uint8_t final_byte, KeySink& sink);
    void FinishUtf8(KeySink& sink);
    int FirstParameter() const;

    State state_ = State::Ground;
    uint8_t params_[kMaxParameterBytes] = {};
    std::size_t param_count_ = 0;
    bool unknown_ = false;  // too long, private marker or intermediate byte: no key
    uint8_t utf8_lead_ = 0;
    char32_t utf8_value_ = 0;
    int utf8_missing_ = 0;  // continuation bytes still to come
    int utf8_length_ = 0;   // bytes of the whole character
};
