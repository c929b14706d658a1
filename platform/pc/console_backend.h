// Where the emulated screen and keyboard really are: the sysop's terminal, or memory only.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;
    // Shows the video memory (only what changed since the last call).
    virtual void Present(const ScreenState& screen) = 0;
    // Moves whatever keys have arrived into the key buffer; never waits.
    virtual void PollKeys(KeyBuffer& keys) = 0;
    // A descriptor that turns readable when keys may have arrived, or -1.
    virtual int InputFd() const { return -1; }
    // False when no key can ever arrive: no keyboard, or its terminal has hung up.
    virtual bool HasKeyboard() const { return true; }
    // False when the picture reaches nobody (memory only): messages shown on it are then
    // also written for whoever started the program.
    virtual bool ShowsScreen() const { return true; }
    // True when the file (device and inode) is the terminal it draws on or reads keys from.
    virtual bool UsesFile(dev_t /*device*/, ino_t /*inode*/) const { return false; }
    virtual void Bell() {}
    virtual void Tone(unsigned /*hz*/) {}
    virtual void ToneOff() {}
    // Gives the terminal back as it was found (mode, cursor, colours); the picture stays.
    virtual void Restore() {}
    // The same for a stop of the program; Resume takes the terminal again afterwards, and
    // the next Present draws the whole picture.
    virtual void Suspend() {}
    virtual void Resume() {}
};

// The backend in use; the in-memory backend until another is set.
ConsoleBackend& GetConsoleBackend();
void SetConsoleBackend(ConsoleBackend* backend);  // nullptr: back to memory only
ConsoleBackend& MemoryConsoleBackend();
