#pragma once
// What is inside an archive, as its headers tell it: the members' stored
// paths, uncompressed sizes, DOS dates, times and attributes. One reader per
// format stands behind list_archive; each is a pure function over a
// ByteSource (archives/byte_source.h), reads headers and central directories
// only, never a member's data (tar.gz aside: it has no index, so its stream
// is read within ARCHIVE_STREAM_BYTES_MAX), and never writes.
//
// A damaged archive is not a failure: the listing holds what could be read
// safely before the damage, and trouble says what stopped the reading.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archives/byte_source.h"

namespace talliver::archives {

// The limits of one listing, each with the message a user sees when an
// archive reaches it (trouble_text).
inline constexpr std::size_t ARCHIVE_MEMBERS_MAX = 65536;
// Longer names are cut to this many bytes; DOS and the archivers of its time
// never made longer ones, and a hostile archive may hold 64 KB names.
inline constexpr std::size_t ARCHIVE_NAME_MAX = 1024;
// Archives inside archives are opened this many levels deep.
inline constexpr int ARCHIVE_NESTING_MAX = 1;
// A stream without an index (tar.gz, tar.bz2) is decompressed this far and
// no further; so is a nested archive, whose bytes must be decompressed to be
// listed.
inline constexpr std::uint64_t ARCHIVE_STREAM_BYTES_MAX = 64ull << 20;

// One member, as the archive stores it.
struct Member {
    std::string path;        // the stored name, its parts separated by '/' or '\'
    std::uint64_t size = 0;  // uncompressed
    std::uint16_t date = 0;  // DOS date word
    std::uint16_t time = 0;  // DOS time word
    std::uint8_t attribute = 0x20;
    bool directory = false;
};

// What ended a listing early or made it doubtful; the members read before it
// stand.
enum class Trouble {
    none,
    damaged,        // a header that does not add up
    truncated,      // the archive ends inside a header
    encrypted,      // members (or the headers themselves) are encrypted
    multi_volume,   // one part of an archive split over several files or disks
    too_many,       // ARCHIVE_MEMBERS_MAX reached
    name_too_long,  // a name cut to ARCHIVE_NAME_MAX
    stream_limit,   // ARCHIVE_STREAM_BYTES_MAX decompressed
    nesting_limit,  // an archive deeper than ARCHIVE_NESTING_MAX left closed
    unsafe_names,   // "..", absolute paths or control bytes made harmless
    unreadable,     // the medium failed while the archive was read
    unknown,        // named as an archive, but no reader knows its bytes
};

// The one line a user sees for trouble ("damaged: listed up to the damage"),
// at most TROUBLE_TEXT_MAX characters.
inline constexpr std::size_t TROUBLE_TEXT_MAX = 39;
const char* trouble_text(Trouble trouble);

struct Listing {
    std::vector<Member> members;
    Trouble trouble = Trouble::none;
    // A reader that met nothing it knows leaves recognised false: the file is
    // no archive after all and nothing is said of it.
    bool recognised = false;
    // Notes trouble unless worse was noted before: a limit or a damage that
    // stopped the reading outranks a name made safe.
    void note(Trouble t) {
        if (trouble == Trouble::none || trouble == Trouble::unsafe_names ||
            trouble == Trouble::name_too_long || trouble == Trouble::encrypted)
            if (t != Trouble::none) trouble = t;
    }
};

// True when a file of this DOS name ("DOOM.ZIP") may be an archive worth
// opening: the extensions the archivers give their archives, and EXE for
// the self-extracting ones.
bool archive_name(std::string_view dos_name);

// The members of the archive in source. dos_name picks the readers to try
// ("X.ARJ" ours, "X.ZIP" libarchive's); the bytes decide in the end.
Listing list_archive(ByteSource& source, std::string_view dos_name);

// The data of the members at indexes (ascending, as list_archive numbered
// them), decompressed, for the archives inside an archive: each handed to
// give as it comes whole, at most ARCHIVE_STREAM_BYTES_MAX bytes, in one walk
// of the archive's headers; give returns false when no more are wanted. A
// member whose data cannot be had whole is left out: one of a format of our
// own readers (which read headers only), an encrypted or damaged member, or
// a larger one.
using MemberData = std::function<bool(std::size_t index, std::vector<std::uint8_t>& data)>;
void read_members_data(ByteSource& source, std::string_view dos_name,
                       std::span<const std::size_t> indexes, const MemberData& give);

// The format readers, for tests and fuzzers. Each fills listing from the
// bytes and sets recognised when the bytes are its format.
void list_with_libarchive(ByteSource& source, Listing& listing);
// A program with a ZIP or an LZH archive behind it (an .EXE).
void list_self_extracting(ByteSource& source, Listing& listing);
// The DOS attribute bytes of a ZIP's members by stored name, from its
// central directory, put over the ones libarchive gave (it keeps the
// read-only bit only). Members of other hosts than DOS and Windows are left.
using ZipAttributes = std::map<std::string, std::uint8_t>;
ZipAttributes read_zip_attributes(ByteSource& source);
void apply_zip_attributes(const ZipAttributes& attributes, Listing& listing);
void read_members_with_libarchive(ByteSource& source, bool program,
                                  std::span<const std::size_t> indexes, const MemberData& give);
void list_arj(ByteSource& source, Listing& listing);
void list_arc(ByteSource& source, Listing& listing);
void list_zoo(ByteSource& source, Listing& listing);

}  // namespace talliver::archives
