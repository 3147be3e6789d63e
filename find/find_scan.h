#pragma once
// The files of a loaded catalogue that answer a find text, in catalogue
// order (disk by disk, each directory's files in name order): the plain
// scan that the find screen refreshes from and that --find falls back on
// when the search index cannot serve.

#include <cstddef>
#include <functional>
#include <string_view>

#include "find/find_query.h"
#include "store/catalogue.h"

namespace talliver {

// The long name of a file where the catalogue keeps one, else empty.
using LongNameOf = std::function<std::string_view(const FileEntry&)>;

struct FindScope {
    // A disk-name pattern as the One Disk Only field forms one (11 places,
    // "?" for any character); null for every disk.
    const char* disk_pattern = nullptr;
    LongNameOf long_name;  // empty: no long names
};

// Calls hit for each matching file in order until it returns false; the
// number of hits handed over.
std::size_t scan_for_hits(const Inventory& inventory, const FindQuery& query,
                          const FindScope& scope, const std::function<bool(const FileEntry&)>& hit);

}  // namespace talliver
