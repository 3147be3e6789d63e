#pragma once
// Small catalogues built in a test: directory records appended in the order
// given (tests add them in catalogue order), each with its files in name
// order, every field in the form the scan delivers; and a catalogue read
// back as one line per directory.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/catalogue.h"

namespace talliver::test {

// Appends a directory record at the end of the catalogue. disk_name is
// padded to 11 characters; subdir " " is the root.
DiskEntry* add_dir(Inventory& inventory, const char* disk_name, const char* subdir = " ",
                   std::uint32_t free_space = 0, const char* description = "",
                   const char* date_taken = "01/02/03");
// Adds a file in name order, numbered as its directory, and counts it in the
// directory's file_count. name is the 12-character form ("NAME    .EXT").
FileEntry* add_file(Inventory& inventory, DiskEntry* dir, const char* name, std::int32_t size = 100,
                    const char* date = " 3/05/89", const char* time = "12:00a",
                    std::uint16_t attribute = 32);
// "FILE0001.TXT", "FILE0002.TXT", ...: count files numbered from first.
void add_files(Inventory& inventory, DiskEntry* dir, int count, int first = 1);

struct DirSpec {
    const char* disk_name;
    const char* subdir;              // " " for the root
    std::vector<const char*> files;  // 12-character names
    std::uint16_t number = 0;
};

// Appends the directories, each taken on 12/20/26 with 362496 bytes free and
// the description "test disk"; the files get sizes 100, 200 ... in the
// order given, so that tests can tell them apart.
void add_directories(Inventory& inventory, std::initializer_list<DirSpec> dirs);

// One line per directory: "NAME       |subdir|number: FILE1 FILE2".
std::vector<std::string> describe(const Inventory& inventory);

}  // namespace talliver::test
