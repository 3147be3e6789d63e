#pragma once
// A 1.44 MB FAT12 floppy image built byte by byte for the tests: a label and
// root entries, each subdirectory one cluster with "." and ".." and its files.

#include <cstdint>
#include <string>
#include <vector>

namespace talliver::test {

struct FatEntry {
    std::string name11;  // the 11 bytes of the directory entry, "NAME    EXT"
    std::uint8_t attribute = 0x20;
    std::vector<FatEntry> entries;  // for a directory (attribute bit 10h)
};

// label: up to 11 characters, or empty for none.
void write_floppy_image(const std::string& path, const std::string& label,
                        const std::vector<FatEntry>& root);

}  // namespace talliver::test
