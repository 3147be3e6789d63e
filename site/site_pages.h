#pragma once
// What the site's data files say, as pure functions of the catalogue: the
// text of each file, before it is wrapped as a script (site_text.h).
//
//   disk file, one a disk: for each directory a line "\t" subdir (" " for
//     the root), then a line a file: name "\t" size "\t" date "\t" time "\t"
//     attribute; the name is the 12-character catalogue form, the size the
//     whole size, the rest as the reports print them.
//   search part, a run of whole disks: a line "\t" disk-file key a disk,
//     "\t\t" subdir a directory (and "\t" and its path in long names
//     where any part of it has one), and a line a file: its 12-character name,
//     and "\t" and its long name where the catalogue keeps one. The page
//     searches these without loading the disk files, and a disk's page takes
//     its long names from here: they are stored once.
//   manifest: "S\t" format, then a line a disk: "D\t" name, date taken,
//     description, files, bytes, free space, directories, disk-file key,
//     search part number and the number of its files with a long name,
//     tab-separated; then "P\t" key a search part.
//
// A disk's file and the search part that holds it change only when the
// disk does (the parts are cut where a disk name's hash says, not by
// position), so the files are named by a hash of their text and a site
// brought up to date rewrites only what changed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/catalogue.h"

namespace talliver {

// One disk: its run of directory records in catalogue order.
struct SiteDisk {
    const DiskEntry* first = nullptr;
    const DiskEntry* end = nullptr;  // the first record of the next disk, or null
    std::size_t directories = 0;
    std::size_t files = 0;
    std::int64_t bytes = 0;      // the whole sizes of its files added up
    std::size_t long_names = 0;  // files with a long name
};

std::vector<SiteDisk> site_disks(const Inventory& inventory);

std::string disk_body(const Inventory& inventory, const SiteDisk& disk);

// The search parts as runs [begin, end) of disks.
struct SitePart {
    std::size_t begin = 0;
    std::size_t end = 0;
};
std::vector<SitePart> cut_search_parts(std::span<const SiteDisk> disks);

std::string part_body(const Inventory& inventory, std::span<const SiteDisk> disks,
                      std::span<const std::string> disk_keys);

inline constexpr int SITE_FORMAT = 1;

std::string manifest_body(std::span<const SiteDisk> disks, std::span<const std::string> disk_keys,
                          std::span<const SitePart> parts, std::span<const std::string> part_keys);

// "x-" and 16 hex digits of a hash of the text: a data file's key and name.
std::string content_key(char kind, std::string_view text);

}  // namespace talliver
