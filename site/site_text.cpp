#include "site/site_text.h"

#include <array>
#include <cstdint>

#include "platform/terminal/cp437.h"

namespace talliver {

namespace {

struct Glyph {
    char bytes[4];
    std::uint8_t size;
};

Glyph encode(std::uint8_t ch) {
    Glyph g{};
    if (ch == '\\' || ch == '`' || ch == '$') {
        g.bytes[0] = '\\';
        g.bytes[1] = static_cast<char>(ch);
        g.size = 2;
        return g;
    }
    const char32_t cp = cp437_to_unicode(ch);
    if (cp < 0x80) {
        g.bytes[0] = static_cast<char>(cp);
        g.size = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        g.size = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        g.size = 3;
    }
    return g;
}

const std::array<Glyph, 256>& glyphs() {
    static const std::array<Glyph, 256> table = [] {
        std::array<Glyph, 256> t{};
        for (int ch = 0; ch < 256; ++ch)
            t[static_cast<std::size_t>(ch)] = encode(static_cast<std::uint8_t>(ch));
        return t;
    }();
    return table;
}

}  // namespace

void append_site_text(std::string& out, std::string_view text) {
    const std::array<Glyph, 256>& table = glyphs();
    for (const char c : text) {
        if (c == '\0') break;
        const Glyph& g = table[static_cast<unsigned char>(c)];
        out.append(g.bytes, g.size);
    }
}

namespace {

// The length of the valid UTF-8 character of two to four bytes at text, or 0.
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || text.size() < n) return 0;
    char32_t cp = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

void append_site_utf8(std::string& out, std::string_view text) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        if (c >= 0x80) {
            const std::size_t n = utf8_length(text);
            if (n == 0) {
                out += REPLACEMENT;
                text.remove_prefix(1);
            } else {
                out.append(text.data(), n);
                text.remove_prefix(n);
            }
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            out += REPLACEMENT;
        else if (c == '\\' || c == '`' || c == '$')
            out.append({'\\', static_cast<char>(c)});
        else
            out += static_cast<char>(c);
        text.remove_prefix(1);
    }
}

std::string site_script(std::string_view call, std::string_view key, std::string_view body) {
    std::string script;
    script.reserve(body.size() + call.size() + key.size() + 16);
    script += "T.";
    script += call;
    script += "(\"";
    script += key;
    script += "\",`";
    script += body;
    script += "`);\n";
    return script;
}

}  // namespace talliver
