#pragma once
// Small catalogues for report tests, built through the catalogue's own
// insert_file and append_disk_entry so lists keep their real order.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/catalogue.h"

namespace talliver::test {

// "README.TXT" -> "README  .TXT", "README" -> "README      " (the stored form).
std::string stored_file_name(std::string_view dos_name);

// Appends a directory record at the end of the catalogue; disk is padded to
// 11 characters, subdir " " for the root.
DiskEntry* add_directory(Inventory& inventory, std::string_view disk, std::string_view subdir = " ");

struct FileSpec {
    std::string_view name;  // DOS form ("README.TXT"), or stored form when raw
    std::int32_t size = 100;
    std::string_view date = " 3/05/89";
    std::string_view time = "12:00a";
    std::uint16_t attribute = 32;
    bool raw = false;
};
FileEntry* add_file(Inventory& inventory, DiskEntry* dir, const FileSpec& spec);
inline FileEntry* add_file(Inventory& inventory, DiskEntry* dir, std::string_view name,
                           std::int32_t size = 100) {
    return add_file(inventory, dir, FileSpec{name, size});
}

}  // namespace talliver::test
