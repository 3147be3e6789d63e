#pragma once
// The name order exactly as the one-pass-per-directory merge builds it: the
// first directory with files starts the chain in list order, and every later
// directory is merged in with a cursor that only moves forward. Its cost
// grows with the number of directories times the length of the chain, so
// build_name_order does not use it: it is the reference that both ways of
// build_name_order (its sort, and the sort without a working copy it takes
// when memory is short) are checked against, step for step as the order was
// first made.

#include "store/catalogue.h"

namespace talliver {

// Order of two files by (file_name, disk_name, subdir), each under
// compare_nocase. <0, 0 or >0.
int compare_name_key(const FileEntry* a, const FileEntry* b);

// Sets files_by_name to every file in that order (empty when no directory
// holds a file).
void merge_name_order(Inventory& inventory);

}  // namespace talliver
