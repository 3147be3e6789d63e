#include "site/site_text.h"

#include <array>
#include <cstdint>

#include "console/utf8.h"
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
    std::string bytes;
    append_utf8(bytes, cp437_to_unicode(ch));
    bytes.copy(g.bytes, sizeof g.bytes);
    g.size = static_cast<std::uint8_t>(bytes.size());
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

void append_site_utf8(std::string& out, std::string_view text) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Unit unit = utf8_unit(text, at);
        const char c = text[at];
        if (!unit.safe)
            out += REPLACEMENT;
        else if (c == '\\' || c == '`' || c == '$')
            out.append({'\\', c});
        else
            out.append(text.substr(at, unit.size));
        at += unit.size;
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
