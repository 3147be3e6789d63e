#pragma once
// The long names media keep beside their 8.3 names, decoded from their
// bytes: VFAT long-name entries on FAT volumes, Rock Ridge NM entries and
// Joliet identifiers on CDs. Pure functions over bytes (the readers of
// platform/drives/ feed them what they read), each with a fuzzer
// (fuzz/long_names_fuzz.cpp), so that no medium can make them read past
// what they were given, loop, or give a name that is not well-formed UTF-8
// where the medium's encoding is known.
//
// A name that cannot be trusted is not guessed: the decoder gives no name,
// and the file keeps its 8.3 name alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace talliver::names {

// Appends bytes read from a medium (a name's: tens of bytes) to text, in
// pieces of 16, 8 or 4 bytes: the compiler's own copy of a short run of
// unknown length is a rep movs, whose start costs more than such a copy.
void append_bytes(std::string& text, const char* bytes, std::size_t count);

// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_of_utf16(std::span<const char16_t> units);

// VFAT long-name entries, met in directory order before the short entry
// they belong to. A run is kept only when it is whole: it starts with the
// entry marked last (40h) of sequence number n, goes down n-1 ... 1 without
// a gap, every entry carries the same checksum, and that checksum is the
// short entry's. Anything else (an orphan, a gap, a bad checksum, a number
// above 20) drops the run.
class VfatRun {
public:
    // A long-name entry (32 bytes, attribute 0Fh).
    void take(std::span<const std::uint8_t, 32> entry);
    // The short entry that ends the run (its 11 name bytes): the long name,
    // or "" when the run does not belong to it. The run is over either way.
    std::string finish(std::span<const std::uint8_t, 11> short_name);
    // A deleted entry, the end of the directory: the run is dropped.
    void drop() { units_.clear(), expected_ = 0; }

private:
    std::vector<char16_t> units_;  // 13 per entry, in sequence order
    int expected_ = 0;             // the next sequence number wanted; 0: none
    int count_ = 0;
    std::uint8_t checksum_ = 0;
};

// The checksum VFAT stores in each long-name entry for the short name.
std::uint8_t vfat_checksum(std::span<const std::uint8_t, 11> short_name);

// A Joliet identifier (UCS-2 big-endian, as the supplementary descriptor's
// tree records it) as UTF-8, without a version (";1") or a trailing dot.
std::string joliet_name(std::span<const std::uint8_t> identifier);

// Reads a continuation area of the system use entries: length bytes at
// offset within sector lsn; false when it lies outside the medium.
using ContinuationRead = std::function<bool(std::uint32_t lsn, std::uint32_t offset,
                                            std::uint32_t length, std::vector<std::uint8_t>& out)>;

// The Rock Ridge name (NM entries, joined where one says more follows) in a
// directory record's system use area, following continuation areas (CE).
// At most MAX_CONTINUATIONS areas are read and none twice, so a loop ends;
// a name longer than MAX_NAME bytes is not taken. "" when there is none.
// The name is written into name, whose room is kept: a reader of a hundred
// thousand records passes the same string each time.
inline constexpr int MAX_CONTINUATIONS = 16;
inline constexpr std::size_t MAX_NAME = 1023;
void rock_ridge_name(std::span<const std::uint8_t> system_use,
                     const ContinuationRead& read_continuation, std::string& name);
inline std::string rock_ridge_name(std::span<const std::uint8_t> system_use,
                                   const ContinuationRead& read_continuation) {
    std::string name;
    rock_ridge_name(system_use, read_continuation, name);
    return name;
}

}  // namespace talliver::names
