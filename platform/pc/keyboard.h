// The BIOS-style key buffer: keystrokes as (character, scan code) pairs.
// A character of 0 marks an extended key (function, cursor or Alt key).
#pragma once

#include <cstdint>

struct KeyStroke {
    uint8_t ch;    // 0 for an extended key
    uint8_t scan;  // PC scan code (meaningful for extended keys)
};

class KeyBuffer {
  public:
    // The BIOS buffer holds 15 keys; a key typed into a full buffer is lost (and beeps on a PC).
    static constexpr int kCapacity = 15;
    bool Push(KeyStroke key);
    bool Empty() const { return count_ == 0; }
    KeyStroke Pop();  // only when not Empty()
    void Clear() { head_ = count_ = 0; }

  private:
    KeyStroke keys_[kCapacity] = {};
    int head_ = 0;
    int count_ = 0;
};

// The one keyboard of the emulated PC.
KeyBuffer& TheKeyBuffer();
