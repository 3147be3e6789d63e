#include "tests/support/catalogue_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace talliver::test {

std::string stored_file_name(std::string_view dos_name) {
    std::size_t dot = dos_name.find('.');
    std::string base(dos_name.substr(0, dot));
    base.resize(8, ' ');
    if (dot == std::string_view::npos) return base + "    ";
    std::string ext(dos_name.substr(dot + 1));
    ext.resize(3, ' ');
    return base + "." + ext;
}

namespace {

void copy_field(char* dest, std::size_t width, std::string_view text, bool pad) {
    std::memset(dest, 0, width + 1);
    std::size_t n = std::min(width, text.size());
    std::memcpy(dest, text.data(), n);
    if (pad) std::memset(dest + n, ' ', width - n);
}

}  // namespace

DiskEntry* add_directory(Inventory& inventory, std::string_view disk, std::string_view subdir) {
    DiskEntry* entry = inventory.make_disk_entry();
    if (!entry) throw std::runtime_error("no memory for a directory record");
    copy_field(entry->disk_name, 11, disk, /*pad=*/true);
    copy_field(entry->subdir, 63, subdir, /*pad=*/false);
    copy_field(entry->date_taken, 8, "12/20/26", false);
    copy_field(entry->description, 30, "", true);
    append_disk_entry(inventory, entry);
    return entry;
}

FileEntry* add_file(Inventory& inventory, DiskEntry* dir, const FileSpec& spec) {
    FileEntry file{};
    std::string name = spec.raw ? std::string(spec.name) : stored_file_name(spec.name);
    copy_field(file.file_name, 12, name, /*pad=*/false);
    file.size = spec.size;
    copy_field(file.date, 8, spec.date, false);
    copy_field(file.time, 6, spec.time, false);
    file.attribute = spec.attribute;
    file.disk = dir;
    file.number = dir->number;
    FileEntry* made = insert_file(inventory, file, dir->files == nullptr, dir);
    if (!made) throw std::runtime_error("no memory for a file record");
    ++dir->file_count;
    return made;
}

}  // namespace talliver::test
