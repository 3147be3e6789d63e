#pragma once
// What the catalogue knows of a file or a directory beyond its record: the
// record's fields are fixed (an 8.3 name, 63 characters of path, a signed
// 32-bit size, a 16-bit count, a 32-bit free space) and stay exactly as they
// are stored; the whole figures and names stand here beside them, for the
// records that have any. A record with nothing beyond it costs nothing here.
//
// How a reader gets them (a report, the export, a search, a site):
//
//     std::string_view name = long_name(inventory, file);      // "" when none
//     std::int64_t size = whole_size(inventory, file);         // always the size
//     std::string_view path = whole_path(inventory, dir);      // "" for the root
//     std::string_view names = long_path(inventory, dir);      // "" when none
//     std::int64_t count = whole_file_count(inventory, dir);   // always the count
//     std::uint64_t free = whole_free_space(inventory, dir);   // always the free space
//     std::string_view from = taken_from(inventory, root);     // "" when not known
//
// A long name's view is valid until the catalogue next changes. The whole_
// accessors give the record's own field when nothing is kept
// beyond it, so a reader never needs to ask first. long_name is empty when
// the medium gave no name beyond the 8.3 one (or the same one); whole_path
// is never empty below the root. Names are the medium's bytes, UTF-8 where
// the medium is: bytes that are not UTF-8 are kept as they came, and a
// reader that shows one passes it through console/printable.h first.
//
// Who keeps them in step: the scan's sink sets them (store/catalogue_sink.h),
// the load of FULL-INV.TLV restores them (store/full_inv_file.h), and every
// freed record drops its own (remove_disk, a re-take, free_disk_entry), so a
// record's address never carries another record's extras.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/catalogue.h"

namespace talliver {

struct FileBeyond {
    std::uint32_t name_at = 0;      // the long name in the table's names
    std::uint32_t name_length = 0;  // 0: none
    std::uint64_t size = 0;         // the whole size when the record's is capped, else 0
    bool has_size = false;
};

// A table of the files that have anything beyond their records, by the
// record's address: open addressing over one array and one string of
// names, so that a million long names cost two allocations, not two
// million (a scan or a load of them is not held up by the allocator).
class FileBeyondTable {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t count(const FileEntry* file) const { return find(file) ? 1 : 0; }
    const FileBeyond* find(const FileEntry* file) const;
    FileBeyond* find(const FileEntry* file);
    // The file's entry, made empty when it had none (made says so).
    FileBeyond& slot(const FileEntry* file, bool& made);
    bool erase(const FileEntry* file);
    void reserve(std::size_t files, std::size_t name_bytes = 0);
    std::string_view name(const FileBeyond& entry) const {
        return std::string_view(names_).substr(entry.name_at, entry.name_length);
    }
    void set_name(FileBeyond& entry, std::string_view name);
    // The bytes the table holds.
    std::size_t bytes() const {
        return slots_.capacity() * sizeof(Slot) + (names_.capacity() > 15 ? names_.capacity() : 0);
    }

private:
    struct Slot {
        const FileEntry* key = nullptr;  // null: free; erased(): erased
        FileBeyond value;
    };
    static const FileEntry* erased() {
        return reinterpret_cast<const FileEntry*>(alignof(FileEntry));
    }
    std::size_t index_of(const FileEntry* file) const;
    void grow(std::size_t slots);
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;  // size_ and the erased slots
    std::string names_;
    std::size_t dead_names_ = 0;  // bytes of names no entry uses any more
};

struct DirectoryBeyond {
    std::string whole_path;  // empty: the record's subdir is the whole path
    std::string long_path;   // empty: no long names on the way
    std::uint64_t file_count = 0;
    bool has_count = false;
    std::uint64_t free_space = 0;
    bool has_free_space = false;
    // A disk's root only: where the disk was taken from, as the user knows
    // it ("~/floppies/GAMES3.IMG"); empty for a disk taken before it was kept.
    std::string medium;
};

class BeyondRecords {
public:
    FileBeyondTable files;
    std::unordered_map<const DiskEntry*, DirectoryBeyond> directories;

    bool empty() const { return files.empty() && directories.empty(); }
    // The bytes these tables hold, as the free-memory figure counts them.
    std::size_t bytes_held() const { return bytes_; }

    // A record is freed: what was kept for it goes.
    void forget(const FileEntry* file);
    void forget(const DiskEntry* directory);

    FileBeyond& file_slot(const FileEntry* file);
    // Keeps the table's bytes counted after a change to it.
    void recount_files();
    // The load's way in: what a stored file kept for a record, taken as it
    // stands (it was kept because it differs from the record); the caller
    // recounts once all are in.
    void take_file(const FileEntry* file, std::string_view name, bool has_size, std::uint64_t size);
    DirectoryBeyond& directory_slot(const DiskEntry* directory);
    void account(std::int64_t bytes);

private:
    std::size_t bytes_ = 0;
    std::size_t file_table_bytes_ = 0;
};

std::string_view long_name(const Inventory& inventory, const FileEntry& file);
std::int64_t whole_size(const Inventory& inventory, const FileEntry& file);
std::string_view whole_path(const Inventory& inventory, const DiskEntry& directory);
// The directory's path in the medium's long names, where any component has
// one ("Quarterly Reports\\1996"); empty when none has.
std::string_view long_path(const Inventory& inventory, const DiskEntry& directory);
std::int64_t whole_file_count(const Inventory& inventory, const DiskEntry& directory);
std::uint64_t whole_free_space(const Inventory& inventory, const DiskEntry& directory);

// Each keeps its figure only where it differs from the record's field: a
// long name equal to the record's name (blanks and the dot aside, letters
// folded), a size that fits, a count that fits, a free space that fits, a
// whole path that is the record's subdir, are not kept.
void set_long_name(Inventory& inventory, const FileEntry& file, std::string_view name);
void set_whole_size(Inventory& inventory, const FileEntry& file, std::uint64_t size);
void set_whole_path(Inventory& inventory, const DiskEntry& directory, std::string_view path);
// Kept unless empty or equal to the whole path (letters folded).
void set_long_path(Inventory& inventory, const DiskEntry& directory, std::string_view path);
void set_whole_file_count(Inventory& inventory, const DiskEntry& directory, std::uint64_t count);
void set_whole_free_space(Inventory& inventory, const DiskEntry& directory, std::uint64_t bytes);

// Where the disk whose root record is root was taken from: the host path
// of its image, device or directory, or a changer's medium, the home
// folder as "~" (dos::MediumInDrive::source); "" when not known.
std::string_view taken_from(const Inventory& inventory, const DiskEntry& root);
void set_taken_from(Inventory& inventory, const DiskEntry& root, std::string_view where);

// The record's 8.3 name as the medium writes it ("README.TXT" of
// "README  .TXT").
std::string dotted_name(const char* file_name);

}  // namespace talliver
