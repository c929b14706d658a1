// The BIOS-style key buffer: a ring of keystrokes.
#include "platform/pc/keyboard.h"

// Push stores behind the waiting keys and Pop takes the oldest, both working from head_ and
// count_.
bool KeyBuffer::Push(KeyStroke key) {
    if (count_ == kCapacity) return false;
    // Wraps past the end: head_ 14 with count_ 2 gives slot 1.
    keys_[(head_ + count_) % kCapacity] = key;
    ++count_;
    return true;
}

KeyStroke KeyBuffer::Pop() {
    if (count_ == 0) return {};
    KeyStroke key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

KeyBuffer& TheKeyBuffer() {
    static KeyBuffer keys;
    return keys;
}
