/*
 * Turns a short list of directory specs into linked catalogue records, and writes such records out
 * again as one line per directory. A test can so compare the whole structure as text after the
 * code under test has changed it. Each directory is appended before its files are inserted, since
 * they point to it as their owner.
 */
#include "tests/support/store_catalogue.h"

#include <cstdio>
#include <cstring>

namespace talliver::test {

std::string padded_disk_name(const char* name) {
    std::string padded(name);
    // resize pads and cuts alike: DISKA gets six blanks, and a longer name loses what follows its
    // eleventh character.
    padded.resize(11, ' ');
    return padded;
}

void add_directories(Inventory& inventory, std::initializer_list<DirSpec> dirs) {
    // Runs on across directories: two files in the first get 100 and 200, the next directory
    // starts at 300.
    int size = 100;
    for (const DirSpec& dir : dirs) {
        DiskEntry* entry = inventory.make_disk_entry();
        entry->number = dir.number;
        std::snprintf(entry->disk_name, sizeof entry->disk_name, "%s",
                      padded_disk_name(dir.disk_name).c_str());
        std::snprintf(entry->subdir, sizeof entry->subdir, "%s", dir.subdir);
        std::snprintf(entry->date_taken, sizeof entry->date_taken, "12/20/26");
        entry->free_space = 362496;
        entry->file_count = static_cast<std::int16_t>(dir.files.size());
        std::snprintf(entry->description, sizeof entry->description, "%-30s", "test disk");
        append_disk_entry(inventory, entry);
        FileEntry file{};
        file.number = dir.number;
        std::snprintf(file.date, sizeof file.date, " 3/05/89");
        std::snprintf(file.time, sizeof file.time, "12:00a");
        file.attribute = 0x20;
        file.disk = entry;
        bool first = true;
        for (const char* name : dir.files) {
            std::snprintf(file.file_name, sizeof file.file_name, "%s", name);
            file.size = size;
            size += 100;
            insert_file(inventory, file, first, entry);
            first = false;
        }
    }
}

std::vector<std::string> describe(const Inventory& inventory) {
    std::vector<std::string> lines;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        // A root directory numbered 1 with one file reads "DISKA      | |1: README  .DOC". Files
        // appear in list order, which need not be the order of the spec.
        std::string line =
            std::string(d->disk_name) + "|" + d->subdir + "|" + std::to_string(d->number) + ":";
        for (const FileEntry* f = d->files; f; f = f->next) {
            line += " ";
            line += f->file_name;
            if (f->disk != d) line += "(wrong owner)";
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace talliver::test
