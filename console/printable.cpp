#include "console/printable.h"

#include "platform/terminal/cp437.h"

namespace talliver {

std::string printable(std::string_view host_text) {
    std::string out;
    out.reserve(host_text.size());
    for (std::size_t i = 0; i < host_text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(host_text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('_');
        if (c >= 0xC0)
            while (i + 1 < host_text.size() &&
                   (static_cast<unsigned char>(host_text[i + 1]) & 0xC0) == 0x80)
                ++i;
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 character at text[i], 0 when none.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    char32_t code = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, code = c & 0x07;
    else
        return 0;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        code = code << 6 | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

void put_hex(std::string& out, unsigned char c) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += "\\x";
    out += DIGITS[c >> 4];
    out += DIGITS[c & 0xF];
}

}  // namespace

std::string escaped_name(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_length(bytes, i);
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool control =
            n == 1 ? (c < 0x20 || c == 0x7F)
                   : n == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
        if (n == 0 || control) {
            for (std::size_t k = 0; k < (n ? n : 1); ++k)
                put_hex(out, static_cast<unsigned char>(bytes[i + k]));
            i += n ? n : 1;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

namespace {

void put_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool control =
            n == 1 ? (c < 0x20 || c == 0x7F)
                   : n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (n == 0 || control) {
            for (std::size_t k = 0; k < (n ? n : 1); ++k)
                put_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(text[i + k])));
            i += n ? n : 1;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string cp437_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += '_';
        else if (byte < 0x80)
            out += c;
        else
            put_utf8(out, cp437_to_unicode(byte));
    }
    return out;
}

std::string printable_fit(std::string_view host_text, std::size_t width) {
    std::string text = printable(host_text);
    if (text.size() <= width) return text;
    constexpr std::string_view GAP = "...";
    if (width <= GAP.size()) return text.substr(0, width);
    // The end carries the file name and its number; the start only says
    // where it is. The start gets the smaller half.
    const std::size_t room = width - GAP.size();
    const std::size_t head = room / 2;
    const std::size_t tail = room - head;
    return text.substr(0, head) + std::string(GAP) + text.substr(text.size() - tail);
}

}  // namespace talliver
