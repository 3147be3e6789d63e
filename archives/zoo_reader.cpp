// ZOO archives, which libarchive does not read and no Debian tool writes: a
// header (text, the tag FDC4A7DCh at offset 20, the offset of the first
// directory entry at 24), then directory entries chained by offsets, each
// with the tag, the member's DOS date and time, sizes, an 8.3 name and, in
// entries of type 2, a long name and a directory name. An entry whose next
// offset is 0 ends the chain.
#include <cstdint>
#include <string>

#include "archives/archive_listing.h"
#include "archives/header_bytes.h"

namespace talliver::archives {

namespace {

constexpr std::uint32_t TAG = 0xFDC4A7DC;
constexpr std::size_t ARCHIVE_HEADER = 34;
constexpr std::size_t ENTRY = 56;  // the fixed part, up to and with the type-2 fields
constexpr std::size_t FIXED_TYPE1 = 51;
constexpr std::size_t VARIABLE_MAX = 2 + 256 + 256 + 2 + 3 + 2 + 2;

}  // namespace

void list_zoo(ByteSource& source, Listing& listing) {
    std::uint8_t head[ARCHIVE_HEADER];
    if (!read_exact(source, 0, head) || get32(&head[20]) != TAG) return;
    listing.recognised = true;
    std::uint64_t at = get32(&head[24]);
    for (;;) {
        std::uint8_t e[ENTRY + VARIABLE_MAX] = {};
        const long got = source.read_at(at, e);
        if (got < static_cast<long>(FIXED_TYPE1)) {
            listing.note(got < 0 ? Trouble::unreadable : Trouble::truncated);
            return;
        }
        if (get32(&e[0]) != TAG) {
            listing.note(Trouble::damaged);
            return;
        }
        const std::uint8_t type = e[4];
        const std::uint32_t next = get32(&e[6]);
        if (next == 0) return;  // the chain's end
        // Offsets only ever lead forward, so a chain that loops is damage.
        if (next <= at) {
            listing.note(Trouble::damaged);
            return;
        }
        Member m;
        m.date = get16(&e[14]);
        m.time = get16(&e[16]);
        m.size = get32(&e[20]);
        const bool deleted = e[30] != 0;
        std::string name(c_string({e + 38, 13}));
        if (type == 2 && static_cast<std::size_t>(got) >= ENTRY) {
            const std::size_t variable = get16(&e[51]);
            const std::size_t name_length = e[56];
            const std::size_t dir_length = e[57];
            if (variable >= 2 && 2 + name_length + dir_length <= variable &&
                ENTRY + 2 + name_length + dir_length <= static_cast<std::size_t>(got)) {
                const auto* var = e + ENTRY + 2;
                if (name_length > 0) name = std::string(c_string({var, name_length}));
                std::string dir(c_string({var + name_length, dir_length}));
                if (!dir.empty()) name = dir + '/' + name;
            }
        }
        m.path = std::move(name);
        if (!deleted && !add_member(listing, std::move(m))) return;
        at = next;
    }
}

}  // namespace talliver::archives
