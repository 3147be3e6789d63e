// Feeds arbitrary bytes to the long-name decoders: VFAT runs of long-name
// entries ended by short entries, Joliet identifiers, and Rock Ridge system
// use fields whose continuation areas come from the same bytes. Every name
// must end, stay within what it was given and be well-formed UTF-8 where
// the medium's encoding is UTF-16.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/names/long_names.h"

using namespace talliver::names;

namespace {

bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2)
                return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // 32-byte entries: attribute 0Fh a long-name entry, anything else a short one.
    VfatRun run;
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
        const auto entry = bytes.subspan(at).first<32>();
        if ((entry[11] & 0x3F) == 0x0F) {
            run.take(entry);
        } else {
            const std::string name = run.finish(entry.first<11>());
            if (name.size() > 255 * 3 || !valid_utf8(name)) std::abort();
        }
    }

    if (!valid_utf8(joliet_name(bytes))) std::abort();

    // The first byte says how much of the rest is the system use field; the
    // bytes are also the medium of 64-byte "sectors" its continuations read.
    if (size == 0) return 0;
    const std::size_t field = std::min<std::size_t>(data[0], size - 1);
    int reads = 0;
    const std::string name = rock_ridge_name(
        bytes.subspan(1, field), [&](std::uint32_t lsn, std::uint32_t offset, std::uint32_t length,
                                     std::vector<std::uint8_t>& out) {
            ++reads;
            const std::uint64_t at = std::uint64_t{lsn} * 64 + offset;
            if (at + length > size) return false;
            out.assign(data + at, data + at + length);
            return true;
        });
    if (reads > MAX_CONTINUATIONS || name.size() > MAX_NAME) std::abort();
    return 0;
}
