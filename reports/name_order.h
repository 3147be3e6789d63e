#pragma once
// The all-files name order (file name, disk name, subdirectory) held in
// files_by_name, and the menu that offers to build it.

#include <cstddef>
#include <vector>

#include "store/catalogue.h"

namespace talliver {

// For a walk along files_by_name that reads each file and its directory,
// called at each place k: brings into the cache the record a few places on,
// and the directory names of a nearer one (whose record has come by then).
// The walk jumps about the catalogue; without this it waits on memory at
// nearly every file.
inline void fetch_ahead(const std::vector<const FileEntry*>& order, std::size_t k) {
    constexpr std::size_t RECORD_AHEAD = 16;
    constexpr std::size_t DIRECTORY_AHEAD = 8;
    if (k + RECORD_AHEAD < order.size()) {
        const char* const record = reinterpret_cast<const char*>(order[k + RECORD_AHEAD]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + sizeof(FileEntry) - 1);
    }
    if (k + DIRECTORY_AHEAD < order.size()) {
        const DiskEntry* const dir = order[k + DIRECTORY_AHEAD]->disk;
        __builtin_prefetch(dir->disk_name);
        __builtin_prefetch(dir->subdir + sizeof dir->subdir - 1);
    }
}

// False, with no order, only when the memory for the order itself (a
// pointer a file) is not to be had; short of memory for the sort's working
// copy it still builds the order, more slowly.
[[nodiscard]] bool build_name_order(Inventory& inventory);
// result: 1 when the user chose to sort and the order was built, 0 on cancel
// or when build_name_order could not build it.
void ask_sort(Inventory& inventory, int& result);

}  // namespace talliver
