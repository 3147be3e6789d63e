#pragma once
// The scan of one disk: its name, the root and every subdirectory breadth
// first, one DiskEntry per directory and one FileEntry per file, replacing
// whatever the catalogue held under that disk name.

#include "console/messages.h"
#include "store/catalogue.h"

namespace talliver {

// work is the caller's FileEntry-shaped template, reused for every file.
// scan_spec holds "X:\*.*" and is restored before returning.
Flow scan_disk(Inventory& inventory, char scan_spec[64], FileEntry& work, const char* file_inv_path,
               const char* disk_inv_path, char label_option, const char* date_text);

}  // namespace talliver
