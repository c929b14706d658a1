// Code page 437, the character set of the PC text screen, against Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph a PC shows for a byte in video memory: the box drawing, accented letters and
// symbols of 80h-FFh, and the pictures of 01h-1Fh and 7Fh (smiley, card suits, arrows...).
// NUL shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is code_point, or -1 when code page 437 has none. Printable ASCII
// and the blank map to themselves.
int UnicodeToCp437(char32_t code_point);

// Appends code_point in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// The glyphs of a run of code page 437 bytes, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
