#pragma once
// UTF-8, the text of long names, of the user's own paths and of a UTF-8
// terminal: the one test of a well-formed character, the one rule of what
// may be passed on, and the one encoder, for every place that writes or
// checks such text (the reports' and the export's escaping, the commands'
// messages and find lines, the site's data files, the media's long names).

#include <cstddef>
#include <string>
#include <string_view>

namespace talliver {

// The length of the well-formed UTF-8 character at text[at] (at inside
// text): 1 for ASCII, 2 to 4, or 0 where none starts there (a stray or cut
// byte, an overlong form, a surrogate, a code point past U+10FFFF).
inline std::size_t utf8_length(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, code = lead & 0x07;
    else
        return 0;
    if (at + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

// The one rule for a long name on its way to a file, a terminal or a page:
// what stands at text[at] (at inside text) is a well-formed character, kept
// as it is unless it is a control (C0 with NUL, DEL, C1 U+0080 to U+009F,
// which a terminal acts on rather than shows), or one byte that is no part
// of a well-formed character. Every sink keeps the safe units and shows the
// others in its own way.
struct Utf8Unit {
    std::size_t size;  // the bytes it covers: 1 to 4
    bool safe;
};

inline Utf8Unit utf8_unit(std::string_view text, std::size_t at) {
    const std::size_t n = utf8_length(text, at);
    if (n == 0) return {1, false};
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const bool control =
        n == 1 ? (c < 0x20 || c == 0x7F)
               : n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    return {n, !control};
}

// Appends code (at most U+10FFFF, not a surrogate) in UTF-8.
inline void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace talliver
