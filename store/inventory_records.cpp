#include "store/inventory_records.h"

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

// The catalogue's strings are terminated within the same widths, but a
// record filled by hand might not be: the copy never leaves the field.
template <std::size_t N> void put_string(char (&field)[N], const char* text) {
    const std::size_t length = bounded_length(text, N - 1);
    std::memcpy(field, text, length);
    field[length] = 0;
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
