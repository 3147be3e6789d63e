#pragma once
// The files of a loaded catalogue that answer a find text, in catalogue
// order (disk by disk, each directory's files in name order): the plain
// scan that the find screen refreshes from and that --find falls back on
// when the search index cannot serve. Long names and whole paths count
// where the catalogue keeps them (store/beyond_records.h).

#include <cstddef>
#include <functional>
#include <string_view>

#include "find/find_query.h"
#include "store/catalogue.h"

namespace talliver {

struct FindScope {
    // A disk-name pattern as the One Disk Only field forms one (11 places,
    // "?" for any character); null for every disk.
    const char* disk_pattern = nullptr;
};

// Calls hit for each matching file in order, with the names of its
// directory, until it returns false; the number of hits handed over.
using FindHit = std::function<bool(const FileEntry& file, const DirectoryNames& names)>;
std::size_t scan_for_hits(const Inventory& inventory, const FindQuery& query,
                          const FindScope& scope, const FindHit& hit);

}  // namespace talliver
