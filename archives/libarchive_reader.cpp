// The formats libarchive reads (ZIP, self-extracting ZIP and LZH, LZH/LHA,
// CAB, RAR, 7z, tar and its compressed forms), read as its own listing tool
// reads them: headers walked with read-next-header, data skipped, never
// extracted, through callbacks that read and seek in our ByteSource.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/header_bytes.h"
#include "archives/libarchive_library.h"
#include "platform/dos/dos_clock.h"

namespace talliver::archives {

namespace {

// Only reached once list_as has seen that the library could be loaded.
const Libarchive& lib() {
    return *libarchive();
}

// Reads start at a sector and grow while they run on: a header read after a
// seek costs one sector of a floppy, a stream (a central directory, a tar.gz)
// is read in large pieces.
constexpr std::size_t FIRST_READ = 128;
constexpr std::size_t LARGEST_READ = 64 * 1024;

struct Feed {
    ByteSource& source;
    archive* reader = nullptr;
    std::uint64_t at = 0;
    std::size_t next_read = FIRST_READ;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(LARGEST_READ);
    std::uint64_t delivered = 0;
    bool failed = false;     // the medium failed
    bool limit_hit = false;  // ARCHIVE_STREAM_BYTES_MAX reached
};

// Decompressed bytes count against the limit too: a small bzip2 stream may
// stand for gigabytes.
bool over_stream_limit(Feed& feed) {
    if (feed.delivered > ARCHIVE_STREAM_BYTES_MAX) return true;
    return lib().archive_filter_count(feed.reader) > 1 &&
           static_cast<std::uint64_t>(lib().archive_filter_bytes(feed.reader, 0)) >
               ARCHIVE_STREAM_BYTES_MAX;
}

la_ssize_t feed_read(archive*, void* data, const void** buffer) {
    Feed& feed = *static_cast<Feed*>(data);
    if (over_stream_limit(feed)) {
        feed.limit_hit = true;
        return 0;
    }
    const long n = feed.source.read_at(feed.at, {feed.block.data(), feed.next_read});
    if (n < 0) {
        feed.failed = true;
        lib().archive_set_error(feed.reader, EIO, "read fault");
        return -1;
    }
    feed.at += static_cast<std::uint64_t>(n);
    feed.delivered += static_cast<std::uint64_t>(n);
    feed.next_read = std::min(feed.next_read * 2, LARGEST_READ);
    *buffer = feed.block.data();
    return n;
}

la_int64_t feed_seek(archive*, void* data, la_int64_t offset, int whence) {
    Feed& feed = *static_cast<Feed*>(data);
    const auto size = static_cast<la_int64_t>(feed.source.size());
    la_int64_t to = offset;
    if (whence == SEEK_CUR) to += static_cast<la_int64_t>(feed.at);
    if (whence == SEEK_END) to += size;
    if (to < 0) return ARCHIVE_FATAL;
    feed.at = static_cast<std::uint64_t>(std::min(to, size));
    feed.next_read = FIRST_READ;
    return static_cast<la_int64_t>(feed.at);
}

la_int64_t feed_skip(archive*, void* data, la_int64_t request) {
    Feed& feed = *static_cast<Feed*>(data);
    if (request <= 0) return 0;
    const std::uint64_t left = feed.source.size() - std::min(feed.at, feed.source.size());
    const std::uint64_t skip = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
    feed.at += skip;
    feed.next_read = FIRST_READ;
    return static_cast<la_int64_t>(skip);
}

struct ReaderFree {
    void operator()(archive* a) const { lib().archive_read_free(a); }
};

enum class Kind { zip, sevenzip, cab, rar, rar5, lha, any };

// The format the first bytes name. Every format and filter is tried where
// they name none; naming one spares the bidding of all the others, some of
// which read 48 KB of every file to decide (a floppy reads 20 KB a second).
Kind kind_of(std::span<const std::uint8_t> head) {
    auto starts = [&](std::string_view magic) {
        return head.size() >= magic.size() &&
               std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("PK\x03\x04") || starts(std::string_view("PK\x05\x06", 4)) || starts("PK00") ||
        starts("PK\x07\x08"))
        return Kind::zip;
    if (starts("7z\xBC\xAF\x27\x1C")) return Kind::sevenzip;
    if (starts("MSCF")) return Kind::cab;
    if (starts(std::string_view("Rar!\x1A\x07\x00", 7))) return Kind::rar;
    if (starts(std::string_view("Rar!\x1A\x07\x01\x00", 8))) return Kind::rar5;
    if (head.size() >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-') return Kind::lha;
    return Kind::any;
}

void support(archive* a, Kind kind) {
    switch (kind) {
    case Kind::zip:
        // From the central directory: the seekable reader, never the
        // streaming one, which would read the whole file.
        lib().archive_read_support_format_zip_seekable(a);
        break;
    case Kind::sevenzip:
        lib().archive_read_support_format_7zip(a);
        break;
    case Kind::cab:
        lib().archive_read_support_format_cab(a);
        break;
    case Kind::rar:
        lib().archive_read_support_format_rar(a);
        break;
    case Kind::rar5:
        lib().archive_read_support_format_rar5(a);
        break;
    case Kind::lha:
        lib().archive_read_support_format_lha(a);
        break;
    case Kind::any:
        lib().archive_read_support_filter_all(a);
        lib().archive_read_support_format_all(a);
        break;
    }
}

Trouble trouble_of(archive* a, const Feed& feed, bool truncated_ok) {
    if (feed.failed) return Trouble::unreadable;
    if (feed.limit_hit) return Trouble::stream_limit;
    const char* text = lib().archive_error_string(a);
    const std::string_view why = text ? text : "";
    auto says = [&](std::string_view word) { return why.find(word) != std::string_view::npos; };
    if (says("ncrypt") || says("assword")) return Trouble::encrypted;
    if (says("ulti-volume") || says("ultivolume") || says("ultiple volume") || says("span"))
        return Trouble::multi_volume;
    if (says("runcat") || says("premature") || (truncated_ok && feed.at >= feed.source.size()))
        return Trouble::truncated;
    return Trouble::damaged;
}

std::uint8_t attribute_of(archive_entry* entry) {
    std::uint8_t attribute = 0x20;
    const mode_t mode = lib().archive_entry_mode(entry);
    if ((mode & 0222) == 0) attribute |= 0x01;
    return attribute;
}

Member member_of(archive_entry* entry) {
    Member m;
    const char* path = lib().archive_entry_pathname(entry);
    if (!path) path = lib().archive_entry_pathname_utf8(entry);
    m.path = path ? path : "";
    m.directory = lib().archive_entry_filetype(entry) == AE_IFDIR;
    if (!m.directory && lib().archive_entry_size_is_set(entry) &&
        lib().archive_entry_size(entry) > 0)
        m.size = static_cast<std::uint64_t>(lib().archive_entry_size(entry));
    m.attribute = m.directory ? 0x10 : attribute_of(entry);
    if (lib().archive_entry_mtime_is_set(entry)) {
        // The formats of DOS store local time, which libarchive turned into
        // a time of the host's zone; local time again gives the words stored.
        const dos::host::DosStamp stamp = dos::host::dos_stamp(lib().archive_entry_mtime(entry));
        m.date = stamp.date;
        m.time = stamp.time;
    } else {
        m.date = 0x21;  // 1 January 1980, as DOS shows a time it lacks
    }
    return m;
}

// The end record of a ZIP that is one part of a split or spanned set names
// a disk other than the first; libarchive lists such a part as if whole.
bool zip_part_of_set(ByteSource& source) {
    constexpr std::size_t END_RECORD = 22;
    std::uint8_t end[END_RECORD];
    if (source.size() < END_RECORD || !read_exact(source, source.size() - END_RECORD, end))
        return false;
    return get32(&end[0]) == 0x06054B50 && (get16(&end[4]) != 0 || get16(&end[6]) != 0);
}

// The members whose data is wanted, for the archives inside an archive, all
// taken in one walk of its headers. A walk that reads a member's data is no
// longer the walk a reader fresh from the start would make (the stream
// limit counts the data read): where a member's data then does not come
// whole, or the walk stops on the limit or a read fault, the rest are taken
// by a walk from the start again, so that each member comes out as a walk
// for it alone would give it.
struct Wanted {
    std::span<const std::size_t> indexes;  // ascending
    const MemberData& give;
    std::size_t next = 0;        // the first of indexes not settled
    std::size_t walk_first = 0;  // next when this walk began
    bool again = false;          // walk from the start for the rest
};

// The data of the member just read, decompressed, within the stream limit.
bool take_data(archive* a, std::vector<std::uint8_t>& data) {
    data.clear();
    std::uint8_t buffer[16 * 1024];
    for (;;) {
        const la_ssize_t n = lib().archive_read_data(a, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 || data.size() + static_cast<std::size_t>(n) > ARCHIVE_STREAM_BYTES_MAX)
            return false;
        data.insert(data.end(), buffer, buffer + n);
    }
}

// Settles the wanted member whose header was just read: its data handed over
// when it comes whole. False when the walk must stop (again set when the
// rest want a walk from the start).
bool serve(archive* a, const Feed& feed, archive_entry* entry, Wanted& wanted) {
    const std::size_t index = wanted.indexes[wanted.next];
    const bool first_of_walk = wanted.next == wanted.walk_first;
    if (lib().archive_entry_is_encrypted(entry)) {
        ++wanted.next;  // nothing read: the walk goes on as a listing does
        return true;
    }
    std::vector<std::uint8_t> data;
    const bool whole = take_data(a, data) && !feed.limit_hit && !feed.failed;
    if (whole) {
        ++wanted.next;
        if (wanted.give(index, data)) return true;
        wanted.next = wanted.indexes.size();  // no more are wanted
        return false;
    }
    // A walk for this member alone has the last word on it; after another
    // member's data, only a walk from the start has.
    if (first_of_walk) ++wanted.next;
    wanted.again = wanted.next < wanted.indexes.size();
    return false;
}

// named: the first bytes named the format, so bytes it refuses are a damaged
// archive; otherwise they are no archive at all.
void list_as(ByteSource& source, Listing& listing, Kind kind, bool named,
             Wanted* wanted = nullptr) {
    if (!libarchive()) {
        // Without the library a file that names its format is still known
        // for what it is, and says it could not be read.
        if (named) {
            listing.recognised = true;
            listing.note(Trouble::unreadable);
        }
        return;
    }
    const ZipAttributes attributes =
        kind == Kind::zip && !wanted ? read_zip_attributes(source) : ZipAttributes{};
    std::unique_ptr<archive, ReaderFree> reader(lib().archive_read_new());
    if (!reader) return;
    archive* a = reader.get();
    support(a, kind);
    Feed feed{source, a};
    lib().archive_read_set_callback_data(a, &feed);
    lib().archive_read_set_read_callback(a, feed_read);
    lib().archive_read_set_seek_callback(a, feed_seek);
    lib().archive_read_set_skip_callback(a, feed_skip);
    // A later part begins in the middle of some member, where no reader
    // knows it; its end record still tells what it is.
    const bool part_of_set = (kind == Kind::zip || kind == Kind::any) && zip_part_of_set(source);
    if (lib().archive_read_open1(a) != ARCHIVE_OK) {
        if (part_of_set) {
            listing.recognised = true;
            listing.note(Trouble::multi_volume);
        } else if (named || feed.failed) {
            listing.recognised = true;
            listing.note(trouble_of(a, feed, /*truncated_ok=*/true));
        }
        return;
    }
    listing.recognised = true;
    if (part_of_set) listing.note(Trouble::multi_volume);
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = lib().archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r == ARCHIVE_FATAL || (r == ARCHIVE_FAILED && entry == nullptr)) {
            listing.note(trouble_of(a, feed, /*truncated_ok=*/true));
            break;
        }
        if (!add_member(listing, member_of(entry))) break;
        if (lib().archive_entry_is_encrypted(entry)) listing.note(Trouble::encrypted);
        if (wanted && listing.members.size() == wanted->indexes[wanted->next] + 1) {
            if (!serve(a, feed, entry, *wanted)) return;
            if (wanted->next == wanted->indexes.size()) return;
        }
        if (r == ARCHIVE_FAILED) {
            listing.note(trouble_of(a, feed, /*truncated_ok=*/false));
            break;
        }
        if (feed.limit_hit) break;
    }
    if (feed.limit_hit) listing.note(Trouble::stream_limit);
    // The walk ended short of members still wanted. Where it read other
    // members' data first, the limit or the fault may be of that reading.
    if (wanted && (feed.limit_hit || feed.failed) && wanted->next > wanted->walk_first)
        wanted->again = true;
    if (kind == Kind::zip && !wanted) apply_zip_attributes(attributes, listing);
}

void list_named(ByteSource& source, Listing& listing, Wanted* wanted) {
    std::uint8_t head[16] = {};
    const long got = source.read_at(0, head);
    if (got < 0) {
        listing.recognised = true;
        listing.note(Trouble::unreadable);
        return;
    }
    const Kind kind = kind_of({head, static_cast<std::size_t>(got)});
    list_as(source, listing, kind, kind != Kind::any, wanted);
}

void list_program(ByteSource& source, Listing& listing, Wanted* wanted) {
    // A ZIP's central directory ends the file whatever program comes first;
    // an LZH's headers follow the program, which LHA's reader looks past.
    list_as(source, listing, Kind::zip, /*named=*/false, wanted);
    if (!listing.recognised) list_as(source, listing, Kind::lha, /*named=*/false, wanted);
}

}  // namespace

void list_with_libarchive(ByteSource& source, Listing& listing) {
    list_named(source, listing, nullptr);
}

void list_self_extracting(ByteSource& source, Listing& listing) {
    list_program(source, listing, nullptr);
}

void read_members_with_libarchive(ByteSource& source, bool program,
                                  std::span<const std::size_t> indexes, const MemberData& give) {
    Wanted wanted{indexes, give};
    while (wanted.next < indexes.size()) {
        Listing listing;
        wanted.walk_first = wanted.next;
        wanted.again = false;
        if (program)
            list_program(source, listing, &wanted);
        else
            list_named(source, listing, &wanted);
        if (!wanted.again) return;
    }
}

}  // namespace talliver::archives
