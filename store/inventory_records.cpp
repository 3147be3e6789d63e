#include "store/inventory_records.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/packed_text.h"
#include "store/stored_integers.h"

namespace talliver {

namespace {

// The fields are a few bytes wide: a plain loop beats a library call made a
// million times.
inline std::size_t bounded_length(const char* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

// Where the first zero byte of word is (8 when there is none). Subtracting
// one from each byte borrows only upwards, so the lowest flag is exact.
inline std::size_t first_zero_byte(std::uint64_t word) {
    const std::uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    return zeros ? static_cast<std::size_t>(std::countr_zero(zeros)) / 8 : 8;
}

// The bytes [0, count) of a word set, count from 0 to 8.
inline std::uint64_t low_bytes(std::size_t count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The catalogue's strings are terminated within the same widths, but a
// record filled by hand might not be: the copy never leaves the field. The
// text and its terminator replace the field's first bytes and the bytes
// after the terminator stay as they were. A file record's fields (16 bytes
// at most) are taken as two words, as a million records are written.
template <std::size_t N> void put_string(char (&field)[N], const char* text) {
    constexpr std::size_t WIDTH = N - 1;
    if constexpr (N > 16) {
        const std::size_t length = bounded_length(text, WIDTH);
        std::memcpy(field, text, length);
        field[length] = 0;
    } else {
        // Exactly WIDTH bytes of text are read and the rest of the two
        // words is zero, so a text that fills its width ends at WIDTH.
        const std::uint64_t low = read_bytes<(WIDTH < 8 ? WIDTH : 8)>(text);
        std::uint64_t high = 0;
        if constexpr (WIDTH > 8) high = read_bytes<WIDTH - 8>(text + 8);
        const std::size_t in_low = first_zero_byte(low);
        const std::size_t length = in_low < 8 ? in_low : 8 + first_zero_byte(high);
        // The text through its terminator (the words' byte at length is
        // zero) over the field's bytes, which are read and written in place:
        // a copy through a buffer would make each read wait for the writes
        // before it.
        const std::size_t through = length + 1;
        const std::uint64_t low_mask = low_bytes(through);
        const std::uint64_t high_mask = through > 8 ? low_bytes(through - 8) : 0;
        constexpr std::size_t LOW = N < 8 ? N : 8;
        const std::uint64_t old_low = read_bytes<LOW>(field);
        const std::uint64_t new_low = (low & low_mask) | (old_low & ~low_mask);
        std::memcpy(field, &new_low, LOW);
        if constexpr (N > 8) {
            const std::uint64_t old_high = read_bytes<N - 8>(field + 8);
            const std::uint64_t new_high = (high & high_mask) | (old_high & ~high_mask);
            std::memcpy(field + 8, &new_high, N - 8);
        }
    }
}

// The entry's field is zero after the text, as a record the scan made is,
// and its last byte always is. Taken a word at a time: the fields are a few
// bytes wide and there are a million of them.
template <std::size_t N, std::size_t M>
void get_string(char (&entry_field)[M], const char (&field)[N]) {
    static_assert(M >= N);
    std::uint64_t words[(N - 1 + 7) / 8];
    load_text_words<N - 1>(words, field);
    std::memcpy(entry_field, words, N - 1);
    for (std::size_t i = N - 1; i < M; ++i) entry_field[i] = 0;
}

}  // namespace

void encode_disk_record(const DiskEntry& entry, DiskInvRecord& record) {
    put16(record.number, entry.number);
    put_string(record.disk_name, entry.disk_name);
    put_string(record.subdir, entry.subdir);
    put_string(record.date_taken, entry.date_taken);
    put32(record.free_space, entry.free_space);
    put16(record.file_count, static_cast<std::uint16_t>(entry.file_count));
    put_string(record.description, entry.description);
}

void encode_file_record(const FileEntry& entry, FileInvRecord& record) {
    put16(record.number, entry.number);
    put_string(record.file_name, entry.file_name);
    put32(record.size, static_cast<std::uint32_t>(entry.size));
    put_string(record.date, entry.date);
    put_string(record.time, entry.time);
    put16(record.attribute, entry.attribute);
}

void decode_disk_record(const DiskInvRecord& record, DiskEntry& entry) {
    entry.number = get16(record.number);
    get_string(entry.disk_name, record.disk_name);
    get_string(entry.subdir, record.subdir);
    get_string(entry.date_taken, record.date_taken);
    entry.free_space = get32(record.free_space);
    entry.file_count = static_cast<std::int16_t>(get16(record.file_count));
    get_string(entry.description, record.description);
}

void decode_file_record(const FileInvRecord& record, FileEntry& entry) {
    entry.number = get16(record.number);
    get_string(entry.file_name, record.file_name);
    entry.size = static_cast<std::int32_t>(get32(record.size));
    get_string(entry.date, record.date);
    get_string(entry.time, record.time);
    entry.attribute = get16(record.attribute);
}

std::uint16_t file_record_number(const FileInvRecord& record) {
    return get16(record.number);
}

}  // namespace talliver
