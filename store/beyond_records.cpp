#include "store/beyond_records.h"

#include <cstring>

#include "console/ascii_case.h"
#include "console/dos_services.h"

namespace talliver {

namespace {

// What one kept entry costs beside its name's bytes: the table's node and
// its share of the buckets, as near as the free-memory figure needs.
constexpr std::int64_t FILE_SLOT_BYTES = sizeof(FileBeyond) + 4 * sizeof(void*);
constexpr std::int64_t DIRECTORY_SLOT_BYTES = sizeof(DirectoryBeyond) + 4 * sizeof(void*);

std::int64_t heap_bytes(const std::string& text) {
    return text.capacity() > 15 ? static_cast<std::int64_t>(text.capacity()) : 0;
}

bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(static_cast<unsigned char>(a[i])) !=
            ascii_upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void drop_file_if_plain(BeyondRecords& beyond, const FileEntry* file) {
    auto it = beyond.files.find(file);
    if (it != beyond.files.end() && it->second.long_name.empty() && !it->second.has_size)
        beyond.forget(file);
}

void drop_directory_if_plain(BeyondRecords& beyond, const DiskEntry* directory) {
    auto it = beyond.directories.find(directory);
    if (it != beyond.directories.end() && it->second.whole_path.empty() &&
        it->second.long_path.empty() && !it->second.has_count && !it->second.has_free_space)
        beyond.forget(directory);
}

}  // namespace

void BeyondRecords::account(std::int64_t bytes) {
    bytes_ = static_cast<std::size_t>(static_cast<std::int64_t>(bytes_) + bytes);
    dos::account_memory(bytes);
}

void BeyondRecords::forget(const FileEntry* file) {
    auto it = files.find(file);
    if (it == files.end()) return;
    account(-(FILE_SLOT_BYTES + heap_bytes(it->second.long_name)));
    files.erase(it);
}

void BeyondRecords::forget(const DiskEntry* directory) {
    auto it = directories.find(directory);
    if (it == directories.end()) return;
    account(-(DIRECTORY_SLOT_BYTES + heap_bytes(it->second.whole_path) +
              heap_bytes(it->second.long_path)));
    directories.erase(it);
}

FileBeyond& BeyondRecords::file_slot(const FileEntry* file) {
    auto [it, made] = files.try_emplace(file);
    if (made) account(FILE_SLOT_BYTES);
    return it->second;
}

DirectoryBeyond& BeyondRecords::directory_slot(const DiskEntry* directory) {
    auto [it, made] = directories.try_emplace(directory);
    if (made) account(DIRECTORY_SLOT_BYTES);
    return it->second;
}

std::string dotted_name(const char* file_name) {
    std::string base(file_name, strnlen(file_name, 8));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (std::strlen(file_name) > 9 && file_name[8] == '.') {
        std::string ext(file_name + 9, strnlen(file_name + 9, 3));
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        if (!ext.empty()) return base + '.' + ext;
    }
    return base;
}

std::string_view long_name(const Inventory& inventory, const FileEntry& file) {
    const BeyondRecords& b = *inventory.beyond;
    if (b.files.empty()) return {};
    auto it = b.files.find(&file);
    return it == b.files.end() ? std::string_view{} : std::string_view(it->second.long_name);
}

std::int64_t whole_size(const Inventory& inventory, const FileEntry& file) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.files.empty()) {
        auto it = b.files.find(&file);
        if (it != b.files.end() && it->second.has_size)
            return static_cast<std::int64_t>(it->second.size);
    }
    return file.size;
}

std::string_view whole_path(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && !it->second.whole_path.empty())
            return it->second.whole_path;
    }
    // The root's record holds a single blank so that it sorts first.
    if (std::strcmp(directory.subdir, " ") == 0) return {};
    return directory.subdir;
}

std::string_view long_path(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (b.directories.empty()) return {};
    auto it = b.directories.find(&directory);
    return it == b.directories.end() ? std::string_view{} : std::string_view(it->second.long_path);
}

std::int64_t whole_file_count(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && it->second.has_count)
            return static_cast<std::int64_t>(it->second.file_count);
    }
    return directory.file_count;
}

std::uint64_t whole_free_space(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && it->second.has_free_space) return it->second.free_space;
    }
    return directory.free_space;
}

void set_long_name(Inventory& inventory, const FileEntry& file, std::string_view name) {
    BeyondRecords& b = *inventory.beyond;
    if (name.empty() || same_name_nocase(name, dotted_name(file.file_name))) {
        auto it = b.files.find(&file);
        if (it == b.files.end()) return;
        b.account(-heap_bytes(it->second.long_name));
        it->second.long_name.clear();
        drop_file_if_plain(b, &file);
        return;
    }
    FileBeyond& slot = b.file_slot(&file);
    b.account(-heap_bytes(slot.long_name));
    slot.long_name.assign(name);
    b.account(heap_bytes(slot.long_name));
}

void set_whole_size(Inventory& inventory, const FileEntry& file, std::uint64_t size) {
    BeyondRecords& b = *inventory.beyond;
    if (file.size >= 0 && size == static_cast<std::uint64_t>(file.size)) {
        auto it = b.files.find(&file);
        if (it == b.files.end()) return;
        it->second.has_size = false;
        drop_file_if_plain(b, &file);
        return;
    }
    FileBeyond& slot = b.file_slot(&file);
    slot.size = size;
    slot.has_size = true;
}

void set_whole_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    BeyondRecords& b = *inventory.beyond;
    const bool plain = path.empty() ? std::strcmp(directory.subdir, " ") == 0
                                    : path == std::string_view(directory.subdir);
    if (plain) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        b.account(-heap_bytes(it->second.whole_path));
        it->second.whole_path.clear();
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    b.account(-heap_bytes(slot.whole_path));
    slot.whole_path.assign(path);
    b.account(heap_bytes(slot.whole_path));
}

void set_long_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    BeyondRecords& b = *inventory.beyond;
    if (path.empty() || same_name_nocase(path, whole_path(inventory, directory))) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        b.account(-heap_bytes(it->second.long_path));
        it->second.long_path.clear();
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    b.account(-heap_bytes(slot.long_path));
    slot.long_path.assign(path);
    b.account(heap_bytes(slot.long_path));
}

void set_whole_file_count(Inventory& inventory, const DiskEntry& directory, std::uint64_t count) {
    BeyondRecords& b = *inventory.beyond;
    if (directory.file_count >= 0 && count == static_cast<std::uint64_t>(directory.file_count)) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        it->second.has_count = false;
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    slot.file_count = count;
    slot.has_count = true;
}

void set_whole_free_space(Inventory& inventory, const DiskEntry& directory, std::uint64_t bytes) {
    BeyondRecords& b = *inventory.beyond;
    if (bytes == directory.free_space) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        it->second.has_free_space = false;
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    slot.free_space = bytes;
    slot.has_free_space = true;
}

}  // namespace talliver
