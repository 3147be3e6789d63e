#pragma once
// The two stored record layouts, byte for byte, and the pure conversions
// between them and the catalogue records. Every field is a byte array, so the
// structs have no padding and their integers may stand at odd offsets; the
// integers are little-endian whatever the host.
//
// Decoding never reads outside the record and takes each string up to its
// terminator or the end of its field, so any 124 or 37 bytes decode safely.

#include <cstddef>
#include <cstdint>

#include "store/catalogue.h"

namespace talliver {

struct DiskInvRecord {
    unsigned char number[2];      // offset 0
    char disk_name[12];           // offset 2
    char subdir[64];              // offset 14
    char date_taken[9];           // offset 78
    unsigned char free_space[4];  // offset 87
    unsigned char file_count[2];  // offset 91
    char description[31];         // offset 93
};

struct FileInvRecord {
    unsigned char number[2];     // offset 0
    char file_name[13];          // offset 2
    unsigned char size[4];       // offset 15
    char date[9];                // offset 19
    char time[7];                // offset 28
    unsigned char attribute[2];  // offset 35
};

static_assert(sizeof(DiskInvRecord) == 124 && alignof(DiskInvRecord) == 1);
static_assert(sizeof(FileInvRecord) == 37 && alignof(FileInvRecord) == 1);
static_assert(offsetof(DiskInvRecord, subdir) == 14 && offsetof(DiskInvRecord, date_taken) == 78 &&
              offsetof(DiskInvRecord, free_space) == 87 &&
              offsetof(DiskInvRecord, file_count) == 91 &&
              offsetof(DiskInvRecord, description) == 93);
static_assert(offsetof(FileInvRecord, size) == 15 && offsetof(FileInvRecord, date) == 19 &&
              offsetof(FileInvRecord, time) == 28 && offsetof(FileInvRecord, attribute) == 35);

// Fills the record from the entry: integers little-endian, each string with
// its terminator. Bytes after a terminator are left as the record had them,
// so a buffer reused for every record keeps remnants of longer earlier strings
// there, as the files have always had.
void encode_disk_record(const DiskEntry& entry, DiskInvRecord& record);
void encode_file_record(const FileEntry& entry, FileInvRecord& record);

// Fills the stored fields of the entry (links untouched). A string without a
// terminator in its field is cut to one character less than the field.
void decode_disk_record(const DiskInvRecord& record, DiskEntry& entry);
void decode_file_record(const FileInvRecord& record, FileEntry& entry);

// The number at the front of a stored file record, without decoding the rest.
std::uint16_t file_record_number(const FileInvRecord& record);

}  // namespace talliver
