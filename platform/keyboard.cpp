// STUB: to be replaced by the platform core.
#include "platform/keyboard.h"

bool KeyBuffer::Push(KeyStroke) { return false; }
KeyStroke KeyBuffer::Pop() { return {}; }
KeyBuffer& TheKeyBuffer() {
    static KeyBuffer keys;
    return keys;
}
