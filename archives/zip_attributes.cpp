// The DOS attribute bytes a ZIP's central directory stores, which libarchive
// turns into a mode and so loses the hidden and system bits of. Read just
// before libarchive reads the same directory, whose sectors the source then
// holds, so the medium gives them once.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/header_bytes.h"

namespace talliver::archives {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054B50;
constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014B50;
constexpr std::size_t END_RECORD = 22;
constexpr std::size_t COMMENT_MAX = 0xFFFF;
constexpr std::size_t ENTRY = 46;

// Hosts whose external attributes hold the DOS byte in their low 8 bits:
// MS-DOS, OS/2 HPFS, NTFS and VFAT.
bool dos_host(std::uint8_t host) {
    return host == 0 || host == 6 || host == 11 || host == 14;
}

// Where the end record stands: the last signature whose comment length
// reaches the file's end exactly. The end alone first (most archives have no
// comment), then the 16 KB libarchive looked through, then all a comment
// may take.
bool find_end(ByteSource& source, std::vector<std::uint8_t>& tail, std::size_t& at) {
    const std::uint64_t size = source.size();
    for (std::uint64_t want : {std::uint64_t{END_RECORD}, std::uint64_t{16 * 1024},
                               std::uint64_t{END_RECORD + COMMENT_MAX}}) {
        const std::uint64_t span = std::min<std::uint64_t>(size, want);
        if (span < END_RECORD) return false;
        tail.resize(static_cast<std::size_t>(span));
        if (!read_exact(source, size - span, tail)) return false;
        for (std::size_t i = tail.size() - END_RECORD + 1; i-- > 0;)
            if (get32(&tail[i]) == END_SIGNATURE &&
                i + END_RECORD + get16(&tail[i + 20]) == tail.size()) {
                at = i;
                return true;
            }
        if (span == size) return false;
    }
    return false;
}

}  // namespace

ZipAttributes read_zip_attributes(ByteSource& source) {
    ZipAttributes attributes;
    std::vector<std::uint8_t> tail;
    std::size_t end = 0;
    if (!find_end(source, tail, end)) return attributes;
    const std::uint64_t end_offset = source.size() - tail.size() + end;
    const std::uint32_t directory_size = get32(&tail[end + 12]);
    // The directory ends where the end record begins, wherever its stored
    // offset says it starts (a program put before the archive moves it).
    if (directory_size > end_offset || directory_size > ARCHIVE_STREAM_BYTES_MAX) return attributes;
    std::vector<std::uint8_t> directory(directory_size);
    if (!read_exact(source, end_offset - directory_size, directory)) return attributes;
    for (std::size_t at = 0;
         at + ENTRY <= directory.size() && attributes.size() < ARCHIVE_MEMBERS_MAX;) {
        if (get32(&directory[at]) != ENTRY_SIGNATURE) break;
        const std::size_t name = get16(&directory[at + 28]);
        const std::size_t extra = get16(&directory[at + 30]);
        const std::size_t comment = get16(&directory[at + 32]);
        if (at + ENTRY + name > directory.size()) break;
        if (dos_host(directory[at + 5]))
            attributes.emplace(
                std::string(reinterpret_cast<const char*>(&directory[at + ENTRY]), name),
                directory[at + 38]);
        at += ENTRY + name + extra + comment;
    }
    return attributes;
}

void apply_zip_attributes(const ZipAttributes& attributes, Listing& listing) {
    for (Member& m : listing.members) {
        const auto found = attributes.find(m.path);
        if (found == attributes.end()) continue;
        // The label bit and the two above it mean nothing for a member.
        m.attribute = static_cast<std::uint8_t>(found->second & 0x37);
        if (m.directory) m.attribute |= 0x10;
    }
}

}  // namespace talliver::archives
