// terminfo access through ncursesw's low-level library (kept to this file: <term.h>
// defines a macro for every capability name).
#include "platform/terminal/terminal_caps.h"

#include <term.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string StringCap(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool FlagCap(const char* name) {
    return tigetflag(name) > 0;
}

}  // namespace

TerminalCaps TerminalCaps::Ansi() {
    TerminalCaps caps;
    caps.cup = kEcmaCursorPlacement;
    caps.setaf = "\x1B[3%p1%dm";
    caps.setab = "\x1B[4%p1%dm";
    caps.sgr0 = "\x1B[0m";
    caps.bold = "\x1B[1m";
    caps.blink = "\x1B[5m";
    caps.op = "\x1B[39;49m";
    caps.cnorm = "\x1B[?25h";
    caps.civis = "\x1B[?25l";
    caps.el = "\x1B[K";
    return caps;
}

CapsResult LoadTerminalCaps(const char* term_name, int fd, TerminalCaps& caps) {
    int error = 0;
    if (setupterm(term_name, fd, &error) != 0) return CapsResult::Unknown;
    caps = TerminalCaps{};
    caps.cup = StringCap("cup");
    caps.setaf = StringCap("setaf");
    caps.setab = StringCap("setab");
    caps.sgr0 = StringCap("sgr0");
    caps.bold = StringCap("bold");
    caps.blink = StringCap("blink");
    caps.op = StringCap("op");
    caps.cnorm = StringCap("cnorm");
    caps.civis = StringCap("civis");
    caps.el = StringCap("el");
    caps.colours = tigetnum("colors");
    caps.am = FlagCap("am");
    caps.xenl = FlagCap("xenl");
    const char* name = term_name != nullptr ? term_name : std::getenv("TERM");
    caps.xterm = name != nullptr && std::string_view(name).starts_with("xterm");
    if (caps.setaf.empty() || caps.setab.empty()) caps.colours = 0;
    if (caps.colours < 0) caps.colours = 0;
    return caps.cup.empty() ? CapsResult::Unusable : CapsResult::Loaded;
}

std::string FormatCap(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    // The cursor placement of nearly every terminal today (ECMA-48's, counted from 1),
    // filled in without terminfo's interpreter, which costs some two thousand instructions
    // a call; the painter asks for each place the first time it moves there.
    constexpr int kLargestPlace = 9999;
    if (cap == kEcmaCursorPlacement && p1 >= 0 && p2 >= 0 && p1 < kLargestPlace &&
        p2 < kLargestPlace) {
        std::string placement = "\x1B[";
        placement += std::to_string(p1 + 1);
        placement += ';';
        placement += std::to_string(p2 + 1);
        placement += 'H';
        return placement;
    }
    const char* result = tiparm(cap.c_str(), p1, p2);
    return result ? std::string(result) : std::string();
}
