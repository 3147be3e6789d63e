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

#include <cstdint>
#include <string_view>

#include "store/catalogue.h"

namespace talliver {

// What is known of the disk beyond its files, in the stored forms.
struct DiskFacts {
    char disk_name[12];  // 11 characters, blank-padded
    char date_taken[9];  // "MM/DD/YY"
    std::uint32_t free_space;
    char description[31];  // 30 characters, blank-padded
};

class ScanSink {
public:
    virtual ~ScanSink() = default;
    // The disk's root was read. Whatever was held under disk_name before is
    // replaced by what follows; false when there is no room for the disk.
    virtual bool disk_begins(const char* disk_name) = 0;
    // A directory begins: relative is "" for the root, otherwise its whole
    // path below the root ("A\B"), however long. facts is complete by now.
    virtual bool directory_begins(std::string_view relative, const DiskFacts& facts) = 0;
    // One file of the directory. work is the walk's work record with the
    // file's name, size, date, time and attribute in their stored forms; the
    // sink may fill the other fields before it takes a copy.
    virtual bool file(FileEntry& work) = 0;
    // Every file of the directory has been handed over.
    virtual void directory_ends() = 0;
};

}  // namespace talliver
