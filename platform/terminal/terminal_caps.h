// What a terminal understands: the few terminfo control strings the local screen needs.
#pragma once

#include <string>
#include <string_view>

struct TerminalCaps {
    // terminfo strings under their terminfo names, parameters in terminfo form (%p1 ...);
    // empty when the terminal lacks one.
    std::string cup;    // cursor to row, column (0-based)
    std::string setaf;  // foreground: ANSI colour number
    std::string setab;  // background: ANSI colour number
    std::string sgr0;   // all attributes off
    std::string bold;   // the bright foregrounds on 8-colour terminals
    std::string blink;  // attribute bit 7
    std::string op;     // the terminal's own colours back
    std::string cnorm;  // normal cursor
    std::string civis;  // invisible cursor
    std::string el;     // clear to the end of the line
    int colours = 8;    // 16 or more: bright foregrounds as colours 8-15
    bool am = true;     // writing the last column may wrap...
    bool xenl = true;   // ... but only before the next character
    // xterm or a terminal that calls itself one ($TERM xterm...): takes xterm's private
    // modes, such as metaSendsEscape.
    bool xterm = false;

    // The ECMA-48 sequences every terminal of today understands, with 8 colours: used
    // when the terminal type is unknown to terminfo.
    static TerminalCaps Ansi();
};

enum class CapsResult { Loaded, Unknown, Unusable };

// Reads the terminfo entry of term_name (nullptr: $TERM) for the terminal on fd. Unknown:
// no entry (use TerminalCaps::Ansi()); Unusable: the entry cannot place the cursor.
CapsResult LoadTerminalCaps(const char* term_name, int fd, TerminalCaps& caps);

// The cursor placement (cup) of ANSI terminals: row and column from 0, sent from 1.
inline constexpr std::string_view kEcmaCursorPlacement = "\x1B[%i%p1%d;%p2%dH";

// A control string with its parameters filled in.
std::string FormatCap(const std::string& cap, int p1, int p2 = 0);
