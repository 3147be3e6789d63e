#pragma once
// Code page 437, the character set of the PC text screen, as the terminal
// shows it: each byte's glyph in Unicode, an ASCII stand-in for terminals
// without UTF-8, and the way back for characters typed in UTF-8.

#include <cstdint>

namespace talliver {

// The Unicode code point of the glyph of byte ch. Byte 0 shows as a blank and
// the control range 1 to 31 as the PC's symbols (smileys, arrows, ...).
char32_t cp437_to_unicode(std::uint8_t ch);
// A printable ASCII character that resembles the glyph (box drawing as + - = |,
// shades as #, accented letters without their accents).
char cp437_to_ascii(std::uint8_t ch);
// The byte 128 to 255 whose glyph is the code point, or -1 when code page 437
// has no such character. ASCII and the symbols of the control range never map
// here: as typed keys they would turn into control keys.
int unicode_to_cp437(char32_t code_point);

}  // namespace talliver
