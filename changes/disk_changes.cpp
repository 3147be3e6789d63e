#include "changes/disk_changes.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "console/ascii_case.h"

namespace talliver {

namespace {

constexpr std::uint32_t NO_DIRECTORY = 0xFFFFFFFFu;

// The first directory record of the disk, or null.
const DiskEntry* first_of_disk(const Inventory& inventory, const char* disk_name) {
    for (const DiskEntry* entry = inventory.first_disk; entry; entry = entry->next)
        if (compare_nocase(entry->disk_name, disk_name) == 0) return entry;
    return nullptr;
}

std::string upper(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = ascii_upper(c);
    return key;
}

// One file of the old take, its name upper-cased so that a match ignores
// letter case as every name comparison of the catalogue does.
struct OldFile {
    std::uint32_t directory;
    char name[12];
    std::int32_t size;
    char date[8];
    char time[6];
    std::uint16_t attribute;
    bool seen;
};

std::uint64_t key_hash(std::uint32_t directory, const char name[12]) {
    std::uint64_t h = 1469598103934665603ull ^ directory;
    for (int i = 0; i < 12; ++i) {
        h ^= static_cast<unsigned char>(name[i]);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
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

std::string dos_path_of(std::string_view subdir, const char* file_name) {
    std::string path = "\\";
    if (subdir != " " && !subdir.empty()) {
        path += subdir;
        path += '\\';
    }
    // The stored form: the base name blank-padded to 8, "." and the
    // extension when there is one; blanks to 12.
    const std::string_view name(file_name, strnlen(file_name, 12));
    const bool has_extension = name.size() > 8 && name[8] == '.';
    std::string_view base = has_extension ? name.substr(0, 8) : name;
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    path += base;
    if (has_extension) {
        std::string_view extension = name.substr(9);
        while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
        path += '.';
        path += extension;
    }
    return path;
}

std::string change_summary(bool new_disk, const ChangeCounts& counts) {
    if (new_disk) return "new disk";
    return grouped_count(counts.added) + " added, " + grouped_count(counts.removed) + " removed, " +
           grouped_count(counts.changed) + " changed";
}

// The old take: its directories by subdirectory, its files in one array, and
// an open-addressed table over (directory, name) that finds a file in one or
// two probes without a string per file.
struct DiskComparison::Old {
    std::vector<std::string> subdirs;
    std::unordered_map<std::string, std::uint32_t> directory_of;  // upper-cased subdir
    std::vector<OldFile> files;
    std::vector<std::uint32_t> slots;  // file index + 1; 0 is empty
    std::uint64_t mask = 0;

    void index() {
        std::size_t size = 16;
        while (size < files.size() * 2) size *= 2;
        slots.assign(size, 0);
        mask = size - 1;
        for (std::uint32_t i = 0; i < files.size(); ++i) {
            std::uint64_t at = key_hash(files[i].directory, files[i].name) & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = i + 1;
        }
    }

    // The first file of that key not matched yet (a cut subdirectory may
    // have merged two directories' files under one path), or null.
    OldFile* find(std::uint32_t directory, const char name[12]) {
        for (std::uint64_t at = key_hash(directory, name) & mask; slots[at] != 0;
             at = (at + 1) & mask) {
            OldFile& file = files[slots[at] - 1];
            if (!file.seen && file.directory == directory && std::memcmp(file.name, name, 12) == 0)
                return &file;
        }
        return nullptr;
    }
};

DiskComparison::DiskComparison(bool list_changes) : list_changes_(list_changes) {}

DiskComparison::~DiskComparison() = default;

void DiskComparison::take_old(const Inventory& inventory, const char* disk_name) {
    old_ = std::make_unique<Old>();
    const DiskEntry* entry = first_of_disk(inventory, disk_name);
    new_disk_ = entry == nullptr;
    for (; entry && compare_nocase(entry->disk_name, disk_name) == 0; entry = entry->next) {
        // Two records of one path (directories merged by a cut path) are one
        // directory here, as they are to every reader of the catalogue.
        const auto [at, made] = old_->directory_of.emplace(
            upper(entry->subdir), static_cast<std::uint32_t>(old_->subdirs.size()));
        if (made) old_->subdirs.emplace_back(entry->subdir);
        const std::uint32_t directory = at->second;
        for (const FileEntry* f = entry->files; f; f = f->next) {
            OldFile& file = old_->files.emplace_back();
            file.directory = directory;
            upper_name(f->file_name, file.name);
            file.size = f->size;
            std::memcpy(file.date, f->date, sizeof file.date);
            std::memcpy(file.time, f->time, sizeof file.time);
            file.attribute = f->attribute;
            file.seen = false;
        }
    }
    old_->index();
}

void DiskComparison::directory(const char* subdir) {
    directory_ = NO_DIRECTORY;
    if (list_changes_) subdir_ = subdir;
    if (!old_) return;
    const auto found = old_->directory_of.find(upper(subdir));
    if (found != old_->directory_of.end()) directory_ = found->second;
}

void DiskComparison::file(const FileEntry& file) {
    OldFile* old = nullptr;
    if (directory_ != NO_DIRECTORY) {
        char name[12];
        upper_name(file.file_name, name);
        old = old_->find(directory_, name);
    }
    if (!old) {
        ++counts_.added;
        note('+', subdir_, file.file_name);
        return;
    }
    old->seen = true;
    if (old->size == file.size && std::memcmp(old->date, file.date, sizeof old->date) == 0 &&
        std::memcmp(old->time, file.time, sizeof old->time) == 0 &&
        old->attribute == file.attribute)
        return;
    ++counts_.changed;
    note('~', subdir_, file.file_name);
}

void DiskComparison::finish() {
    if (old_) {
        for (const OldFile& file : old_->files) {
            if (file.seen) continue;
            ++counts_.removed;
            if (!list_changes_) continue;
            char name[13];
            std::memcpy(name, file.name, 12);
            name[12] = '\0';
            note('-', old_->subdirs[file.directory], name);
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
