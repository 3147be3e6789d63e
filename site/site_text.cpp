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
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        if (c >= 0x80) {
            const std::size_t n = utf8_length(text, 0);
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
