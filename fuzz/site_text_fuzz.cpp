// Feeds arbitrary bytes to the site's text encodings, as a catalogue name
// (code page 437) and as a long name (the medium's bytes), and checks what a
// data file's template literal needs: valid UTF-8, no tab or line end (the
// fields' and records' separators), no control character, and every "\",
// "`" and "$" escaped, so no name can end the literal or start an
// interpolation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/site_text.h"

namespace {

void check(const std::string& out) {
    std::size_t i = 0;
    while (i < out.size()) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == '\\') {
            if (i + 1 >= out.size()) std::abort();
            const char next = out[i + 1];
            if (next != '\\' && next != '`' && next != '$') std::abort();
            i += 2;
            continue;
        }
        if (c == '`' || c == '$' || c < 0x20 || c == 0x7F) std::abort();
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || i + n > out.size()) std::abort();
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) std::abort();
        // No C1 control (U+0080 to U+009F) either.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0) std::abort();
        i += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string out;
    talliver::append_site_text(out, bytes);
    check(out);
    out.clear();
    talliver::append_site_utf8(out, bytes);
    check(out);
    return 0;
}
