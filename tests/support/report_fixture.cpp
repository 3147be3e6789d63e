/*
 * Builds catalogue records field by field, gives a test a temporary host directory as a DOS drive,
 * and reads report files back for comparison. A directory has to be added before its files,
 * because add_file takes the number and the first-file state from the directory record. The
 * readers turn line ends and form feeds into comparable text.
 */
#include "tests/support/report_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "platform/host_testing.h"

namespace talliver::test {

namespace {

void copy_field(char* dest, std::size_t size, const char* text) {
    // Zeroing first and copying at most size - 1 bytes leaves the field terminated with no old
    // bytes behind the text; a 9-byte field keeps 8 characters of a longer one. size must not be
    // 0.
    std::memset(dest, 0, size);
    std::memcpy(dest, text, std::min(std::strlen(text), size - 1));
}

}  // namespace

DiskEntry* add_dir(Inventory& inventory, const char* disk_name, const char* subdir,
                   std::uint32_t free_space, const char* description, const char* date_taken) {
    DiskEntry* dir = inventory.make_disk_entry();
    char name[12];
    // Names are stored blank-padded to 11 characters: DISKA gets six blanks, and a longer name is
    // cut by the 12-byte buffer.
    std::snprintf(name, sizeof name, "%-11s", disk_name);
    copy_field(dir->disk_name, sizeof dir->disk_name, name);
    copy_field(dir->subdir, sizeof dir->subdir, subdir);
    char desc[31];
    std::snprintf(desc, sizeof desc, "%-30s", description);
    copy_field(dir->description, sizeof dir->description, desc);
    copy_field(dir->date_taken, sizeof dir->date_taken, date_taken);
    dir->free_space = free_space;
    append_disk_entry(inventory, dir);
    return dir;
}

FileEntry* add_file(Inventory& inventory, DiskEntry* dir, const char* name, std::int32_t size,
                    const char* date, const char* time, std::uint16_t attribute) {
    FileEntry file{};
    copy_field(file.file_name, sizeof file.file_name, name);
    copy_field(file.date, sizeof file.date, date);
    copy_field(file.time, sizeof file.time, time);
    file.size = size;
    file.attribute = attribute;
    file.disk = dir;
    file.number = dir->number;
    // dir->files is still null for the directory's first file, and the third argument passes that
    // on. file_count grows only when an entry came back, so a failed insert is not counted.
    FileEntry* made = insert_file(inventory, file, dir->files == nullptr, dir);
    if (made) ++dir->file_count;
    return made;
}

void add_files(Inventory& inventory, DiskEntry* dir, int count, int first) {
    for (int i = 0; i < count; ++i) {
        char name[13];
        // With first 1 the first file is FILE0001.TXT of 1001 bytes. Numbers must stay at 9999 or
        // below: a fifth digit no longer fits and would cut the extension to TX.
        std::snprintf(name, sizeof name, "FILE%04d.TXT", first + i);
        add_file(inventory, dir, name, 1000 + first + i);
    }
}

ScratchDrive::ScratchDrive(char letter) : letter_(letter) {
    char pattern[] = "/tmp/talliver-report-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and not a
    // pointer to a literal.
    host_ = mkdtemp(pattern);
    dos::map_drive(letter, host_.string());
}

ScratchDrive::~ScratchDrive() {
    // Unmapped before the directory goes, so the drive letter does not point at a removed path.
    // The error_code form of remove_all reports failures without throwing out of the destructor.
    dos::unmap_drive(letter_);
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_crlf_lines(const std::filesystem::path& file) {
    const std::string bytes = read_bytes(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        std::string line = bytes.substr(start, end - start);
        // Only one CR is taken off: a line ending in CR CR LF keeps the first, and one ending in a
        // bare LF gets the mark.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else
            line += "<LF without CR>";
        lines.push_back(line);
        start = end + 1;
    }
    // Form feeds are shown as <FF> so the expected files stay plain text.
    for (std::string& line : lines)
        for (std::size_t at; (at = line.find('\f')) != std::string::npos;)
            line.replace(at, 1, "<FF>");
    return lines;
}

std::vector<std::string> read_expected(const std::string& name_under_data) {
    // A file that cannot be opened gives an empty list, not an error.
    std::ifstream in(std::string(TALLIVER_TEST_DATA) + "/" + name_under_data);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace talliver::test
