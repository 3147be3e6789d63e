#include "console/printable.h"

#include "console/utf8.h"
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

void put_hex(std::string& out, unsigned char c) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out += "\\x";
    out += DIGITS[c >> 4];
    out += DIGITS[c & 0xF];
}

// Text with the bytes of every unit utf8_unit finds unsafe handed to
// put_unsafe one by one; the rest stays as it is.
template <class PutUnsafe>
std::string with_unsafe_bytes(std::string_view text, PutUnsafe put_unsafe) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Unit unit = utf8_unit(text, i);
        if (unit.safe)
            out.append(text.substr(i, unit.size));
        else
            for (std::size_t k = 0; k < unit.size; ++k)
                put_unsafe(out, static_cast<unsigned char>(text[i + k]));
        i += unit.size;
    }
    return out;
}

}  // namespace

std::string escaped_name(std::string_view bytes) {
    return with_unsafe_bytes(bytes, put_hex);
}

std::string terminal_safe(std::string_view text) {
    return with_unsafe_bytes(
        text, [](std::string& out, unsigned char c) { append_utf8(out, cp437_to_unicode(c)); });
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
            append_utf8(out, cp437_to_unicode(byte));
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
