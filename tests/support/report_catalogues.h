#pragma once
// The catalogues the name-order reports are tested on.

#include "store/catalogue.h"

namespace talliver::test {

// Three disks (disk2, DISKA, DISKB; disk2's root without files, a
// subdirectory path longer than its column), README in several forms and
// cases, one file of 1,000,000 bytes; the name order built. The expected
// report files under tests/data/reports/ are made from it.
void fill_mixed_catalogue(Inventory& inventory);

// count files of the same name, each in a directory of its own (disks
// DISK001, DISK002, ...), then one file named ZZZ after them; the name order
// built.
void fill_one_name_catalogue(Inventory& inventory, int count, const char* name = "SAME    .TXT");

}  // namespace talliver::test
