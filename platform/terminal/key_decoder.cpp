// The local key decoder: terminal input bytes to PC keystrokes.
#include "platform/terminal/key_decoder.h"

#include "platform/pc/cp437.h"

namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDelete = 0x7F;
// What a typed character without a code page 437 byte arrives as.
constexpr uint8_t kNoCharacter = '?';

// PC scan codes of the extended keys.
namespace scan {
constexpr uint8_t kShiftTab = 0x0F;
constexpr uint8_t kAltO = 0x18;
constexpr uint8_t kF1 = 0x3B;  // F1-F10 are 3Bh-44h in a row
constexpr uint8_t kF6 = 0x40;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
constexpr uint8_t kAlt1 = 0x78;  // Alt-1 to Alt-9 are 78h-80h, Alt-0 81h
constexpr uint8_t kAlt0 = 0x81;
constexpr uint8_t kF11 = 0x85;
constexpr uint8_t kF12 = 0x86;
}  // namespace scan

// Alt-A to Alt-Z: the scan code of the letter's key on the PC keyboard.
constexpr uint8_t kAltLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The biggest parameter value kept: larger numbers name no key.
constexpr int kMaxParameterValue = 9999;

KeyStroke Plain(uint8_t ch) {
    return KeyStroke{ch, 0};
}
KeyStroke Extended(uint8_t scan_code) {
    return KeyStroke{0, scan_code};
}

bool IsLetter(uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}
bool IsParameter(uint8_t byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediate(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinal(uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}
bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// A letter with the high bit set: Alt as 8-bit meta.
bool IsMetaLetter(uint8_t byte) {
    return byte >= 0x80 && IsLetter(byte & 0x7F);
}

KeyStroke AltLetter(uint8_t letter) {
    const int index = (letter | 0x20) - 'a';
    return Extended(kAltLetterScan[index]);
}

KeyStroke AltDigit(uint8_t digit) {
    return Extended(digit == '0' ? scan::kAlt0 : static_cast<uint8_t>(scan::kAlt1 + digit - '1'));
}

// Bytes after a UTF-8 lead byte, 0 when the byte cannot lead a character.
int Utf8Continuations(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

struct SequenceKey {
    int code;      // final letter, or the number before "~"
    uint8_t scan;  // PC scan code
};

// The final letters shared by the CSI and SS3 forms (xterm, screen, tmux; modifiers in
// the parameters are ignored, so Ctrl-Up is Up).
constexpr SequenceKey kLetterKeys[] = {
    {'A', scan::kUp},     {'B', scan::kDown},   {'C', scan::kRight}, {'D', scan::kLeft},
    {'H', scan::kHome},   {'F', scan::kEnd},    {'P', scan::kF1},    {'Q', scan::kF1 + 1},
    {'R', scan::kF1 + 2}, {'S', scan::kF1 + 3},
};

// "ESC [ n ~" keys: VT220 editing keys (1 and 7 Home, 4 and 8 End, as the Linux console,
// screen and rxvt send them) and function keys (16 and 22 are gaps in the numbering).
constexpr SequenceKey kTildeKeys[] = {
    {1, scan::kHome},    {7, scan::kHome},    {2, scan::kIns},     {3, scan::kDel},
    {4, scan::kEnd},     {8, scan::kEnd},     {5, scan::kPgUp},    {6, scan::kPgDn},
    {11, scan::kF1},     {12, scan::kF1 + 1}, {13, scan::kF1 + 2}, {14, scan::kF1 + 3},
    {15, scan::kF1 + 4}, {17, scan::kF6},     {18, scan::kF6 + 1}, {19, scan::kF6 + 2},
    {20, scan::kF6 + 3}, {21, scan::kF6 + 4}, {23, scan::kF11},    {24, scan::kF12},
};

// The scan code for code in table, 0 when the table has none.
template <std::size_t N>
uint8_t Lookup(const SequenceKey (&table)[N], int code) {
    for (const SequenceKey& key : table) {
        if (key.code == code) return key.scan;
    }
    return 0;
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, uint32_t ms_since_last_byte, KeySink& sink) {
    Tick(ms_since_last_byte, sink);
    Step(byte, sink);
}

void KeyDecoder::Tick(uint32_t ms_since_last_byte, KeySink& sink) {
    if (state_ != State::Ground && ms_since_last_byte >= kSequenceTimeoutMs) Expire(sink);
}

void KeyDecoder::Step(uint8_t byte, KeySink& sink) {
    switch (state_) {
        case State::Ground:
            Ground(byte, sink);
            break;
        case State::Escape:
            Escape(byte, sink);
            break;
        case State::Csi:
            Csi(byte, sink);
            break;
        case State::Ss3:
            Ss3(byte, sink);
            break;
        case State::LinuxFunction:
            LinuxFunction(byte, sink);
            break;
        case State::Utf8:
            Utf8(byte, sink);
            break;
    }
}

void KeyDecoder::Begin(State state) {
    state_ = state;
    param_count_ = 0;
    unknown_ = false;
}

// What a sequence cut short by the timeout meant: ESC alone is the Escape key, ESC O alone
// is Alt-O, a lone meta letter is its Alt key; anything else unfinished is dropped.
void KeyDecoder::Expire(KeySink& sink) {
    const bool bare = param_count_ == 0 && !unknown_;
    if (state_ == State::Escape) sink.Key(Plain(kEsc));
    if (state_ == State::Ss3 && bare) sink.Key(Extended(scan::kAltO));
    if (state_ == State::Utf8 && utf8_missing_ == utf8_length_ - 1 && IsMetaLetter(utf8_lead_)) {
        sink.Key(AltLetter(utf8_lead_ & 0x7F));
    }
    state_ = State::Ground;
}

void KeyDecoder::Ground(uint8_t byte, KeySink& sink) {
    switch (byte) {
        case kCtrlC:
            sink.Break();
            return;
        case kEsc:
            Begin(State::Escape);
            return;
        case kEnter:
        case kLineFeed:
            sink.Key(Plain(kEnter));
            return;
        case kDelete:
        case kBackspace:
            sink.Key(Plain(kBackspace));
            return;
        case 0x00:
            return;  // Ctrl-Space: no key of its own on the PC
        default:
            break;
    }
    if (byte >= 0x80) {
        HighByte(byte, sink);
        return;
    }
    sink.Key(Plain(byte));  // printable, Tab and the other control characters
}

// A UTF-8 lead byte starts a character; a lone high byte on a letter is Alt as 8-bit
// meta. The two overlap (C3h is both meta-C and the lead of "é"), so a byte that can be
// either waits for the next byte to tell.
void KeyDecoder::HighByte(uint8_t byte, KeySink& sink) {
    const int continuations = Utf8Continuations(byte);
    if (continuations > 0) {
        Begin(State::Utf8);
        utf8_lead_ = byte;
        utf8_length_ = continuations + 1;
        utf8_missing_ = continuations;
        utf8_value_ = byte & (0x7F >> utf8_length_);
        return;
    }
    if (IsMetaLetter(byte)) sink.Key(AltLetter(byte & 0x7F));
    // Stray continuation bytes and the other high bytes are no key.
}

void KeyDecoder::Utf8(uint8_t byte, KeySink& sink) {
    if (!IsContinuation(byte)) {
        const bool lone_lead = utf8_missing_ == utf8_length_ - 1;
        state_ = State::Ground;
        if (lone_lead && IsMetaLetter(utf8_lead_)) sink.Key(AltLetter(utf8_lead_ & 0x7F));
        Ground(byte, sink);
        return;
    }
    utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
    if (--utf8_missing_ == 0) FinishUtf8(sink);
}

// A whole UTF-8 character: its code page 437 byte when there is one above ASCII (so
// that "é" types 82h), else "?" (the pictures of control bytes too: typed, they would be
// controls); overlong forms are dropped.
void KeyDecoder::FinishUtf8(KeySink& sink) {
    state_ = State::Ground;
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (utf8_value_ < kSmallest[utf8_length_]) return;
    const int byte = UnicodeToCp437(utf8_value_);
    sink.Key(Plain(byte >= 0x80 ? static_cast<uint8_t>(byte) : kNoCharacter));
}

void KeyDecoder::Escape(uint8_t byte, KeySink& sink) {
    if (byte == '[') {
        Begin(State::Csi);
    } else if (byte == 'O') {
        Begin(State::Ss3);
    } else if (byte == kEsc) {
        sink.Key(Plain(kEsc));  // the first ESC was the Escape key; the second starts anew
    } else if (IsLetter(byte)) {
        state_ = State::Ground;
        sink.Key(AltLetter(byte));
    } else if (IsDigit(byte)) {
        state_ = State::Ground;
        sink.Key(AltDigit(byte));
    } else if (byte < 0x20 || byte >= 0x80) {
        state_ = State::Ground;  // Escape, then a key of its own
        sink.Key(Plain(kEsc));
        Ground(byte, sink);
    } else {
        state_ = State::Ground;  // Alt with punctuation: no PC key
    }
}

// Keeps a parameter byte; a private marker (< = > ?) first makes the sequence a report
// or mouse event rather than a key.
bool KeyDecoder::CollectParameter(uint8_t byte) {
    if (!IsParameter(byte)) return false;
    if (param_count_ == 0 && byte >= 0x3C) unknown_ = true;
    if (param_count_ < kMaxParameterBytes) {
        params_[param_count_++] = byte;
    } else {
        unknown_ = true;
    }
    return true;
}

void KeyDecoder::Csi(uint8_t byte, KeySink& sink) {
    if (CollectParameter(byte)) return;
    if (IsIntermediate(byte)) {
        unknown_ = true;
        return;
    }
    if (byte == '[' && param_count_ == 0 && !unknown_) {
        Begin(State::LinuxFunction);
        return;
    }
    state_ = State::Ground;
    if (IsFinal(byte)) {
        FinishCsi(byte, sink);
    } else {
        Ground(byte, sink);  // a control or high byte breaks the sequence off
    }
}

int KeyDecoder::FirstParameter() const {
    int value = 0;
    bool any = false;
    for (std::size_t i = 0; i < param_count_ && IsDigit(params_[i]); ++i) {
        value = value * 10 + (params_[i] - '0');
        if (value > kMaxParameterValue) value = kMaxParameterValue;
        any = true;
    }
    return any ? value : 1;
}

void KeyDecoder::FinishCsi(uint8_t final_byte, KeySink& sink) {
    if (unknown_) return;
    uint8_t scan_code = 0;
    if (final_byte == '~') {
        scan_code = Lookup(kTildeKeys, FirstParameter());
    } else if (final_byte == 'Z') {
        scan_code = scan::kShiftTab;
    } else {
        scan_code = Lookup(kLetterKeys, final_byte);
    }
    if (scan_code != 0) sink.Key(Extended(scan_code));
}

void KeyDecoder::Ss3(uint8_t byte, KeySink& sink) {
    if (CollectParameter(byte)) return;
    state_ = State::Ground;
    if (!IsFinal(byte)) {
        Ground(byte, sink);
        return;
    }
    if (unknown_) return;
    if (byte == 'M') {
        sink.Key(Plain(kEnter));  // Enter of the keypad in application mode
        return;
    }
    const uint8_t scan_code = Lookup(kLetterKeys, byte);
    if (scan_code != 0) sink.Key(Extended(scan_code));
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
void KeyDecoder::LinuxFunction(uint8_t byte, KeySink& sink) {
    state_ = State::Ground;
    if (byte >= 'A' && byte <= 'E') {
        sink.Key(Extended(static_cast<uint8_t>(scan::kF1 + byte - 'A')));
    } else if (byte < 0x20 || byte >= 0x7F) {
        Ground(byte, sink);
    }
}
