#pragma once
// Small catalogues for store tests: directories appended in the order given,
// each with its files, all fields in the forms the scan delivers.

#include <initializer_list>
#include <string>
#include <vector>

#include "store/catalogue.h"

namespace talliver::test {

struct DirSpec {
    const char* disk_name;           // padded to 11 here
    const char* subdir;              // " " for the root
    std::vector<const char*> files;  // 12-character names, in list order
    std::uint16_t number = 0;
};

// Appends the directories to the catalogue; files get sizes 100, 200 ... and
// fixed dates, so that tests can tell them apart.
void add_directories(Inventory& inventory, std::initializer_list<DirSpec> dirs);

// "DISK1" -> "DISK1      ".
std::string padded_disk_name(const char* name);

// One line per directory: "NAME       |subdir|number: FILE1 FILE2".
std::vector<std::string> describe(const Inventory& inventory);

}  // namespace talliver::test
