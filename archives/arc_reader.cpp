// ARC archives (and PKPAK's), which libarchive does not read: entries one
// after another, each 1Ah, a method byte, a 13-byte name (8.3, NUL-ended),
// the compressed size, the DOS date and time, a CRC-16 and, but for method
// 1, the original size; the compressed data follows. Method 0 ends the
// archive, or the subdirectory that method 30 (ARC 6) opened; methods 20 to
// 29 are information items, skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/header_bytes.h"

namespace talliver::archives {

namespace {

constexpr std::uint8_t MARK = 0x1A;
constexpr std::uint8_t METHOD_OLD = 1;  // stored, without the original size
constexpr std::uint8_t METHOD_LAST_FILE = 19;
constexpr std::uint8_t METHOD_DIRECTORY = 30;
constexpr std::uint8_t METHOD_DIRECTORY_END = 31;
constexpr std::size_t HEADER = 29;
constexpr std::size_t OLD_HEADER = 25;
// Subdirectories deeper than this are read as damage: ARC never made them,
// and each level holds a name in memory.
constexpr std::size_t DEPTH_MAX = 64;

}  // namespace

void list_arc(ByteSource& source, Listing& listing) {
    std::uint8_t h[HEADER];
    if (!read_exact(source, 0, {h, 2}) || h[0] != MARK || h[1] == 0 ||
        (h[1] > METHOD_LAST_FILE && h[1] != METHOD_DIRECTORY && (h[1] < 20 || h[1] > 29)))
        return;
    listing.recognised = true;
    std::vector<std::string> directories;
    std::uint64_t at = 0;
    for (;;) {
        const long got = source.read_at(at, h);
        if (got < 2) {
            // An archive that just stops, without its end mark, is whole up
            // to there; a cut header is not.
            if (got != 0) listing.note(got < 0 ? Trouble::unreadable : Trouble::truncated);
            return;
        }
        if (h[0] != MARK) {
            listing.note(Trouble::damaged);
            return;
        }
        const std::uint8_t method = h[1];
        if (method == 0 || method == METHOD_DIRECTORY_END) {
            if (directories.empty()) return;
            directories.pop_back();
            at += 2;
            continue;
        }
        const std::size_t header = method == METHOD_OLD ? OLD_HEADER : HEADER;
        if (static_cast<std::size_t>(got) < header) {
            listing.note(Trouble::truncated);
            return;
        }
        const std::uint32_t packed = get32(&h[15]);
        Member m;
        std::string name(c_string({h + 2, 13}));
        std::string prefix;
        for (const std::string& d : directories) prefix += d + '\\';
        m.path = prefix + name;
        m.date = get16(&h[19]);
        m.time = get16(&h[21]);
        m.size = method == METHOD_OLD ? packed : get32(&h[25]);
        at += header;
        if (method == METHOD_DIRECTORY) {
            if (directories.size() >= DEPTH_MAX) {
                listing.note(Trouble::damaged);
                return;
            }
            m.directory = true;
            m.size = 0;
            m.attribute = 0x10;
            if (!add_member(listing, m)) return;
            directories.push_back(std::move(name));
            continue;  // its entries follow, up to its own end mark
        }
        if (method <= METHOD_LAST_FILE && !add_member(listing, m)) return;
        at += packed;
        if (at > source.size()) {
            listing.note(Trouble::truncated);
            return;
        }
    }
}

}  // namespace talliver::archives
