#pragma once
// Control bytes, 01h to 1Fh and 7Fh: on a terminal or a printer they act
// instead of showing (a line or page end, the bell, the start of an escape
// sequence). A name read from a disk may hold any of them; the catalogue keeps
// it as it is, and what is written to a file or a printer stands "_" for each.
// Letters above 7Fh are code page 437 text and stay, but for 9Bh: a report
// or an export shown on a terminal that takes 8-bit controls would start an
// escape sequence (CSI) there, so it is marked as well.

namespace talliver {

constexpr bool is_control_byte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

constexpr char EIGHT_BIT_CSI = static_cast<char>(0x9B);

// The byte written for c.
constexpr char control_byte_marked(char c) {
    return is_control_byte(c) || c == EIGHT_BIT_CSI ? '_' : c;
}

}  // namespace talliver
