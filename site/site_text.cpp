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
