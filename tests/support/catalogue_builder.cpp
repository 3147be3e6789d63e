/*
 * Builds small catalogues in an inventory and reads one back as text for comparison. Directory
 * fields are padded or cut to fixed widths, then the record is appended; a file is assembled as a
 * local record and handed to insert_file with its directory. The directory must therefore exist,
 * with its final number, before its files are added. The bulk helpers go through the same two
 * single-record functions, and the read-back follows the links from first_disk.
 */
#include "tests/support/catalogue_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace talliver::test {

namespace {

// The destination is zeroed first and at most size - 1 bytes are copied, so the field stays
// terminated even when the text is cut. size must be at least 1.
void copy_field(char* dest, std::size_t size, const char* text) {
    std::memset(dest, 0, size);
    std::memcpy(dest, text, std::min(std::strlen(text), size - 1));
}

}  // namespace

DiskEntry* add_dir(Inventory& inventory, const char* disk_name, const char* subdir,
                   std::uint32_t free_space, const char* description, const char* date_taken) {
    DiskEntry* dir = inventory.make_disk_entry();
    char name[12];
    // "GAMES" gets six trailing spaces; a name over 11 characters is cut to 11.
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
    // The third argument is true just for the directory's first file, so it has to be read before
    // the insertion changes the list.
    FileEntry* made = insert_file(inventory, file, dir->files == nullptr, dir);
    // A null result leaves the count as it was.
    if (made) ++dir->file_count;
    return made;
}

void add_files(Inventory& inventory, DiskEntry* dir, int count, int first) {
    for (int i = 0; i < count; ++i) {
        char name[13];
        // The buffer holds 12 characters and the terminator, which fits numbers up to 9999; 10000
        // would come out as "FILE10000.TX".
        std::snprintf(name, sizeof name, "FILE%04d.TXT", first + i);
        add_file(inventory, dir, name, 1000 + first + i);
    }
}

void add_directories(Inventory& inventory, std::initializer_list<DirSpec> dirs) {
    int size = 100;
    for (const DirSpec& wanted : dirs) {
        DiskEntry* dir =
            add_dir(inventory, wanted.disk_name, wanted.subdir, 362496, "test disk", "12/20/26");
        // Must precede the files, since add_file copies the directory's number into each record.
        dir->number = wanted.number;
        for (const char* name : wanted.files) {
            add_file(inventory, dir, name, size, " 3/05/89", "12:00a", 0x20);
            // The size runs on across directories: two directories of two files get 100, 200 and
            // then 300, 400.
            size += 100;
        }
    }
}

std::vector<std::string> describe(const Inventory& inventory) {
    std::vector<std::string> lines;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        std::string line =
            std::string(d->disk_name) + "|" + d->subdir + "|" + std::to_string(d->number) + ":";
        for (const FileEntry* f = d->files; f; f = f->next) {
            line += " ";
            line += f->file_name;
            // Shows a file linked into one directory's list while its disk pointer names another.
            if (f->disk != d) line += "(wrong owner)";
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace talliver::test
