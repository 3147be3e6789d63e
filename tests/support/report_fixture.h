#pragma once
// Small catalogues and a scratch drive for report tests: directories and
// files are made in the test, a report file is read back as its lines.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/catalogue.h"

namespace talliver::test {

// Appends a directory record at the end of the catalogue (tests add them in
// catalogue order). subdir " " is the root.
DiskEntry* add_dir(Inventory& inventory, const char* disk_name, const char* subdir = " ",
                   std::uint32_t free_space = 0, const char* description = "",
                   const char* date_taken = "01/02/03");
// Adds a file in name order and counts it in the directory's file_count.
// name is the 12-character form ("NAME    .EXT").
FileEntry* add_file(Inventory& inventory, DiskEntry* dir, const char* name, std::int32_t size = 100,
                    const char* date = " 3/05/89", const char* time = "12:00a",
                    std::uint16_t attribute = 32);
// "FILE0001.TXT", "FILE0002.TXT", ...: count files numbered from first.
void add_files(Inventory& inventory, DiskEntry* dir, int count, int first = 1);

// A fresh host directory mapped as drive letter (default R:) for one test,
// removed with its contents afterwards.
class ScratchDrive {
public:
    explicit ScratchDrive(char letter = 'R');
    ~ScratchDrive();
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

    const std::filesystem::path& host() const { return host_; }
    // "R:" for use as an inventory path.
    std::string dos_root() const { return std::string(1, letter_) + ":"; }

private:
    char letter_;
    std::filesystem::path host_;
};

// The lines of a text file written with CR LF line ends; a line whose end is
// not CR LF keeps what it has. Empty when the file is missing.
std::vector<std::string> read_crlf_lines(const std::filesystem::path& file);
// The whole file as bytes.
std::string read_bytes(const std::filesystem::path& file);
// The lines of an expected-output file under tests/data (LF line ends).
std::vector<std::string> read_expected(const std::string& name_under_data);

}  // namespace talliver::test
