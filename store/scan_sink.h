#pragma once
// Where the walk of a disk (inventory/disk_walk.h) hands what it reads: the
// disk, each directory as it begins and ends, each file between. The
// catalogue takes them in (store/catalogue_sink.h); a test or a benchmark may
// record or count them instead.
//
// The calls come in this order for one disk:
//
//     disk_begins
//     directory_begins("")            the root
//     file ... directory_ends
//     directory_begins("A") file ... directory_ends
//     directory_begins("A\B") ...     breadth first, each level in the order
//                                     the directory search gave it
//
// A false return means there was no room for the record: the walk stops at
// once, without directory_ends.
//
// Beside each record's fixed fields come the whole figures and names the
// medium has (a long name, a size of 2 GiB or more, a free space of 4 GiB or
// more, a path of more than 63 characters): the records keep their capped
// forms, and the catalogue keeps these beside them (store/beyond_records.h).

#include <cstdint>
#include <string_view>

#include "store/catalogue.h"

namespace talliver {

// What is known of the disk beyond its files, in the stored forms.
struct DiskFacts {
    char disk_name[12];              // 11 characters, blank-padded
    char date_taken[9];              // "MM/DD/YY"
    std::uint32_t free_space;        // capped at 4,294,967,295
    char description[31];            // 30 characters, blank-padded
    std::uint64_t whole_free_space;  // the free bytes in full
    // Where the disk is taken from, as the user knows it: the host path of
    // the image, device or directory, or a changer's medium, the home folder
    // as "~" (dos::MediumInDrive::source). Empty: not known.
    std::string_view medium;
};

// What a file has beyond its record.
struct FileWhole {
    // The name the medium gives beside the 8.3 one (a VFAT long name, a
    // Rock Ridge or Joliet name, a host name behind an alias), as its bytes:
    // UTF-8 where the medium is, other bytes kept as found. Empty: none.
    std::string_view long_name;
    std::uint64_t size = 0;  // the size in full; the record's is capped at 2 GiB - 1
};

// What a directory has beyond its record.
struct DirectoryWhole {
    // The path in the medium's long names ("Quarterly Reports\1996"), the
    // components separated by backslashes as in the record. Empty: the same
    // as the 8.3 path.
    std::string_view long_path;
};

class ScanSink {
public:
    virtual ~ScanSink() = default;
    // The disk's root was read. Whatever was held under disk_name before is
    // replaced by what follows; false when there is no room for the disk.
    virtual bool disk_begins(const char* disk_name) = 0;
    // A directory begins: relative is "" for the root, otherwise its whole
    // path below the root ("A\B"), however long. facts is complete by now.
    virtual bool directory_begins(std::string_view relative, const DiskFacts& facts,
                                  const DirectoryWhole& whole) = 0;
    // One file of the directory. work is the walk's work record with the
    // file's name, size, date, time and attribute in their stored forms; the
    // sink may fill the other fields before it takes a copy. whole holds the
    // file's long name and whole size.
    virtual bool file(FileEntry& work, const FileWhole& whole) = 0;
    // Every file of the directory has been handed over.
    virtual void directory_ends() = 0;
};

}  // namespace talliver
