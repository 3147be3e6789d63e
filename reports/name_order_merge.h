#pragma once
// The name order exactly as the one-pass-per-directory merge builds it: the
// first directory with files starts the chain in list order, and every later
// directory is merged in with a cursor that only moves forward. Its cost
// grows with the number of directories times the length of the chain, so
// build_name_order uses it only when memory for its sort is short; it is
// also the reference the sort is checked against.

#include "store/catalogue.h"

namespace talliver {

// Order of two files by (file_name, disk_name, subdir), each under
// compare_nocase. <0, 0 or >0.
int compare_name_key(const FileEntry* a, const FileEntry* b);

// Threads every file through next_by_name and sets first_by_name (null when
// no directory holds a file). after_entry, when given, runs once after each
// directory, with files or without.
void merge_name_order(Inventory& inventory, void (*after_entry)(void*) = nullptr,
                      void* context = nullptr);

}  // namespace talliver
