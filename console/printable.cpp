#include "console/printable.h"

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
