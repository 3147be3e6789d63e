// ARJ archives, which libarchive does not read: a chain of headers, each
// "60 EA", a 16-bit size, the basic header of that size, its CRC-32, then
// extended headers (a size, data and CRC each, until a size of 0); a file's
// header is followed by its compressed data. A size of 0 ends the archive.
// The first header describes the archive itself.
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/header_bytes.h"
#include "platform/dos/dos_clock.h"

namespace talliver::archives {

namespace {

constexpr std::size_t BASIC_MAX = 2600;  // the largest ARJ itself writes
constexpr std::size_t FIXED = 30;        // the basic header's fields before the names

enum : std::uint8_t {
    HOST_MSDOS = 0,
    HOST_UNIX = 2,
    HOST_OS2 = 5,
    HOST_NEXT = 8,
    HOST_WIN95 = 10,
    HOST_WIN32 = 11,
};
enum : std::uint8_t {
    FLAG_GARBLED = 0x01,  // encrypted
    FLAG_VOLUME = 0x04,   // continues in the next volume
    FLAG_EXTFILE = 0x08,  // began in the previous volume
};
enum : std::uint8_t { TYPE_DIRECTORY = 3, TYPE_LABEL = 4, TYPE_CHAPTER = 5 };

bool dos_host(std::uint8_t host) {
    return host == HOST_MSDOS || host == HOST_OS2 || host == HOST_WIN95 || host == HOST_WIN32;
}

// Reads the header at offset: the basic header's bytes (empty for the end
// of the archive) and the offset just past its extended headers. False when
// the bytes are not a whole header.
bool read_header(ByteSource& source, std::uint64_t offset, std::vector<std::uint8_t>& basic,
                 std::uint64_t& after, Listing& listing) {
    std::uint8_t lead[4];
    if (!read_exact(source, offset, lead)) {
        listing.note(Trouble::truncated);
        return false;
    }
    if (lead[0] != 0x60 || lead[1] != 0xEA) {
        listing.note(Trouble::damaged);
        return false;
    }
    const std::size_t size = get16(&lead[2]);
    basic.clear();
    if (size == 0) {
        after = offset + 4;
        return true;
    }
    if (size < FIXED || size > BASIC_MAX) {
        listing.note(Trouble::damaged);
        return false;
    }
    basic.resize(size);
    if (!read_exact(source, offset + 4, basic)) {
        listing.note(Trouble::truncated);
        return false;
    }
    std::uint64_t at = offset + 4 + size + 4;  // past the CRC
    for (;;) {
        std::uint8_t ext[2];
        if (!read_exact(source, at, ext)) {
            listing.note(Trouble::truncated);
            return false;
        }
        const std::uint16_t ext_size = get16(&ext[0]);
        at += 2;
        if (ext_size == 0) break;
        at += ext_size + 4u;
        if (at > source.size()) {
            listing.note(Trouble::truncated);
            return false;
        }
    }
    after = at;
    return true;
}

Member member_of(std::span<const std::uint8_t> basic) {
    Member m;
    const std::uint8_t first_size = basic[0];
    const std::uint8_t host = basic[3];
    const std::uint32_t stamp = get32(&basic[8]);
    m.size = get32(&basic[16]);
    const std::uint16_t access = get16(&basic[26]);
    const std::size_t names = first_size <= basic.size() ? first_size : basic.size();
    m.path = std::string(c_string(basic.subspan(names)));
    m.directory = basic[6] == TYPE_DIRECTORY;
    if (host == HOST_UNIX || host == HOST_NEXT) {
        // ARJ for Unix stores the time as seconds since 1970.
        const dos::host::DosStamp dos = dos::host::dos_stamp(static_cast<std::time_t>(stamp));
        m.date = dos.date;
        m.time = dos.time;
        m.attribute = (access & 0222) == 0 ? 0x21 : 0x20;
    } else {
        m.time = static_cast<std::uint16_t>(stamp & 0xFFFF);
        m.date = static_cast<std::uint16_t>(stamp >> 16);
        m.attribute = dos_host(host) ? static_cast<std::uint8_t>(access & 0x3F) : 0x20;
    }
    if (m.directory) {
        m.attribute = static_cast<std::uint8_t>((m.attribute | 0x10) & ~0x20);
        m.size = 0;
    }
    return m;
}

}  // namespace

void list_arj(ByteSource& source, Listing& listing) {
    std::vector<std::uint8_t> basic;
    std::uint64_t at = 0;
    {
        std::uint8_t lead[2];
        if (!read_exact(source, 0, lead) || lead[0] != 0x60 || lead[1] != 0xEA) return;
    }
    listing.recognised = true;
    std::uint64_t next = 0;
    if (!read_header(source, at, basic, next, listing)) return;
    if (basic.empty()) return;  // an archive with no header at all: empty
    if (basic[4] & FLAG_VOLUME) listing.note(Trouble::multi_volume);
    if (basic[4] & FLAG_GARBLED) listing.note(Trouble::encrypted);
    at = next;
    for (;;) {
        if (!read_header(source, at, basic, next, listing)) return;
        if (basic.empty()) return;
        const std::uint8_t flags = basic[4];
        const std::uint8_t type = basic[6];
        if (flags & FLAG_GARBLED) listing.note(Trouble::encrypted);
        if (flags & (FLAG_VOLUME | FLAG_EXTFILE)) listing.note(Trouble::multi_volume);
        if (type != TYPE_LABEL && type != TYPE_CHAPTER)
            if (!add_member(listing, member_of(basic))) return;
        const std::uint64_t packed = get32(&basic[12]);
        at = next + packed;
        if (at > source.size()) {
            listing.note(Trouble::truncated);
            return;
        }
    }
}

}  // namespace talliver::archives
