#include "changes/disk_changes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "console/ascii_case.h"
#include "format/line_format.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

constexpr std::uint32_t NO_DIRECTORY = 0xFFFFFFFFu;

// The first directory record of the disk, or null.
const DiskEntry* first_of_disk(const Inventory& inventory, const char* disk_name) {
    for (const DiskEntry* entry = inventory.first_disk; entry; entry = entry->next)
        if (compare_nocase(entry->disk_name, disk_name) == 0) return entry;
    return nullptr;
}

// One file of the old take, its name upper-cased so that a match ignores
// letter case as every name comparison of the catalogue does.
struct OldFile {
    char name[12];
    std::int64_t size;  // in full
    char date[8];
    char time[6];
    std::uint16_t attribute;
    bool seen;
};

std::uint64_t name_hash(const char name[12]) {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, name, 8);
    std::memcpy(&tail, name + 8, 4);
    std::uint64_t h = (head ^ (std::uint64_t{tail} << 21)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

void upper_name(const char* file_name, char out[12]) {
    for (int i = 0; i < 12; ++i) out[i] = ascii_upper(file_name[i]);
}

int compare_noted_keys(const std::string& a_subdir, const char* a_name, const std::string& b_subdir,
                       const char* b_name) {
    const int by_subdir = compare_nocase(a_subdir.c_str(), b_subdir.c_str());
    return by_subdir != 0 ? by_subdir : compare_nocase(a_name, b_name);
}

}  // namespace

bool find_taken_before(const Inventory& inventory, const char* disk_name, TakenBefore& out) {
    const DiskEntry* entry = first_of_disk(inventory, disk_name);
    if (!entry) return false;
    std::memcpy(out.date_taken, entry->date_taken, sizeof out.date_taken);
    std::memcpy(out.description, entry->description, sizeof out.description);
    out.files = 0;
    for (; entry && compare_nocase(entry->disk_name, disk_name) == 0; entry = entry->next)
        for (const FileEntry* file = entry->files; file; file = file->next) ++out.files;
    return true;
}

std::string grouped_count(long count) {
    const bool negative = count < 0;
    std::string digits = std::to_string(negative ? -count : count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return negative ? "-" + text : text;
}

std::string file_count_text(long count) {
    return grouped_count(count) + (count == 1 ? " file" : " files");
}

std::string replaces_notice(std::string_view disk_name, const TakenBefore& before) {
    while (!disk_name.empty() && disk_name.back() == ' ') disk_name.remove_suffix(1);
    return "Replaces " + std::string(disk_name) + " taken " +
           std::string(before.date_taken, strnlen(before.date_taken, 8)) + ", " +
           file_count_text(before.files);
}

std::string change_summary(bool new_disk, const ChangeCounts& counts) {
    if (new_disk) return "new disk";
    return grouped_count(counts.added) + " added, " + grouped_count(counts.removed) + " removed, " +
           grouped_count(counts.changed) + " changed";
}

// The old take: its files in one array, each directory's files side by side
// (the catalogue keeps a directory's records together), and the directories
// by subdirectory. The new take reads one directory at a time, so the table
// that finds a file by name is made for the current directory alone: small
// enough to stay in the cache, where one table over the whole disk would
// cost a cache miss or two for every file.
struct DiskComparison::Old {
    struct Directory {
        std::string path;  // whole, "" for the root
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<Directory> directories;
    std::unordered_map<std::string, std::uint32_t> directory_of;  // upper-cased path
    std::vector<OldFile> files;
    // The current directory's table: file index + 1; 0 is empty.
    std::vector<std::uint32_t> slots;
    std::uint64_t mask = 0;

    void index(const Directory& d) {
        std::size_t size = 8;
        while (size < (d.end - d.begin) * 2u) size *= 2;
        slots.assign(size, 0);
        mask = size - 1;
        for (std::uint32_t i = d.begin; i < d.end; ++i) {
            std::uint64_t at = name_hash(files[i].name) & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = i + 1;
        }
    }

    // The first file of that name not matched yet (a cut subdirectory may
    // have merged two directories' files under one path), or null.
    OldFile* find(const char name[12]) {
        for (std::uint64_t at = name_hash(name) & mask; slots[at] != 0; at = (at + 1) & mask) {
            OldFile& file = files[slots[at] - 1];
            if (!file.seen && std::memcmp(file.name, name, 12) == 0) return &file;
        }
        return nullptr;
    }
};

DiskComparison::DiskComparison(bool list_changes) : list_changes_(list_changes) {}

DiskComparison::~DiskComparison() = default;

void DiskComparison::take_old(const Inventory& inventory, const char* disk_name) {
    old_ = std::make_unique<Old>();
    const DiskEntry* first = first_of_disk(inventory, disk_name);
    new_disk_ = first == nullptr;
    std::size_t count = 0;
    for (const DiskEntry* entry = first; entry && compare_nocase(entry->disk_name, disk_name) == 0;
         entry = entry->next)
        for (const FileEntry* f = entry->files; f; f = f->next) ++count;
    old_->files.reserve(count);
    for (const DiskEntry* entry = first; entry && compare_nocase(entry->disk_name, disk_name) == 0;
         entry = entry->next) {
        // Two records of one path (directories merged by a path cut in an
        // older catalogue) stand side by side in it and are one directory
        // here, as they are to every reader of it.
        const std::string_view path = whole_path(inventory, *entry);
        const auto [at, made] = old_->directory_of.emplace(
            ascii_upper(path), static_cast<std::uint32_t>(old_->directories.size()));
        if (made) {
            const auto begin = static_cast<std::uint32_t>(old_->files.size());
            old_->directories.push_back({std::string(path), begin, begin});
        }
        for (const FileEntry* f = entry->files; f; f = f->next) {
            OldFile& file = old_->files.emplace_back();
            upper_name(f->file_name, file.name);
            // Only a capped size can have more beside it.
            file.size = f->size == INT32_MAX ? whole_size(inventory, *f) : f->size;
            std::memcpy(file.date, f->date, sizeof file.date);
            std::memcpy(file.time, f->time, sizeof file.time);
            file.attribute = f->attribute;
            file.seen = false;
        }
        old_->directories[at->second].end = static_cast<std::uint32_t>(old_->files.size());
    }
}

void DiskComparison::directory(std::string_view path) {
    directory_ = NO_DIRECTORY;
    if (list_changes_) subdir_ = path;
    if (!old_) return;
    const auto found = old_->directory_of.find(ascii_upper(path));
    if (found == old_->directory_of.end()) return;
    directory_ = found->second;
    old_->index(old_->directories[directory_]);
}

void DiskComparison::file(const FileEntry& file, std::int64_t size) {
    OldFile* old = nullptr;
    if (directory_ != NO_DIRECTORY) {
        char name[12];
        upper_name(file.file_name, name);
        old = old_->find(name);
    }
    if (!old) {
        ++counts_.added;
        note('+', subdir_, file.file_name);
        return;
    }
    old->seen = true;
    if (old->size == size && std::memcmp(old->date, file.date, sizeof old->date) == 0 &&
        std::memcmp(old->time, file.time, sizeof old->time) == 0 &&
        old->attribute == file.attribute)
        return;
    ++counts_.changed;
    note('~', subdir_, file.file_name);
}

void DiskComparison::finish() {
    if (old_) {
        for (const Old::Directory& d : old_->directories) {
            for (std::uint32_t i = d.begin; i < d.end; ++i) {
                const OldFile& file = old_->files[i];
                if (file.seen) continue;
                ++counts_.removed;
                if (!list_changes_) continue;
                char name[13];
                std::memcpy(name, file.name, 12);
                name[12] = '\0';
                note('-', d.path, name);
            }
        }
        old_.reset();
    }
    std::stable_sort(noted_.begin(), noted_.end(), [](const Noted& a, const Noted& b) {
        return compare_noted_keys(a.subdir, a.file_name, b.subdir, b.file_name) < 0;
    });
    changes_.clear();
    changes_.reserve(noted_.size());
    for (const Noted& n : noted_) changes_.push_back({n.kind, dos_path_of(n.subdir, n.file_name)});
    noted_.clear();
}

void DiskComparison::note(char kind, std::string_view subdir, const char* file_name) {
    if (!list_changes_) return;
    Noted& n = noted_.emplace_back();
    n.kind = kind;
    n.subdir = std::string(subdir);
    std::memcpy(n.file_name, file_name, 12);
    n.file_name[12] = '\0';
}

}  // namespace talliver
