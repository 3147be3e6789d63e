#pragma once
// The catalogue: a list of directory records (DiskEntry), one for every
// directory of every inventoried disk, in order of disk name then
// subdirectory, each with its list of file records (FileEntry) in name order.
//
// The Inventory owns every record; records are zero-filled when made and freed
// only when a disk is removed. The name order (files_by_name) points at the
// same file records and owns none of them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace talliver {

struct DiskEntry;

struct FileEntry {
    FileEntry* next;       // next file of the same directory
    DiskEntry* disk;       // the owning directory
    std::uint16_t number;  // owner's disk/subdirectory number
    char file_name[13];    // "NAME    .EXT" form, 12 characters
    std::int32_t size;
    char date[9];  // " 3/05/89"
    char time[7];  // "12:00a"
    std::uint16_t attribute;
};

struct DiskEntry {
    DiskEntry* next;
    FileEntry* files;
    std::uint16_t number;  // 1, 2, 3 ... after renumber; 0 for new records
    char disk_name[12];    // 11 characters, blank-padded
    char subdir[64];       // path below the root; " " for the root
    char date_taken[9];    // "MM/DD/YY"
    std::uint32_t free_space;
    std::int16_t file_count;
    char description[31];  // 30 characters, blank-padded
};

class RecordStore;    // the allocations behind the records
class BeyondRecords;  // what is known beyond the records (store/beyond_records.h)

struct Inventory {
    Inventory();
    ~Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    DiskEntry* first_disk = nullptr;  // null: the catalogue is empty
    // Every file record in the all-files name order (file name, disk name,
    // subdirectory; reports/name_order.h builds it). Empty until built, and
    // valid only while the name order is current. An array rather than a
    // link in every record: its 8 bytes a file are held only while a report
    // or an export needs them, and a walk along it can fetch ahead.
    std::vector<const FileEntry*> files_by_name;

    bool empty() const { return first_disk == nullptr; }
    // Forgets the name order, and gives back its memory, once the catalogue
    // has changed: it may lead to removed records or miss new ones.
    void drop_name_order() { std::vector<const FileEntry*>().swap(files_by_name); }

    // A new zero-filled record, or null when memory is exhausted (the free
    // memory figure of the DOS services would go below the record's size).
    DiskEntry* make_disk_entry();
    // Frees a directory record that is no longer linked, with all its files.
    void free_disk_entry(DiskEntry* entry);

    std::size_t disk_entries() const;
    std::size_t file_entries() const;
    std::size_t bytes_held() const;

    // Internal: allocation and the indexes that keep insertion fast.
    std::unique_ptr<RecordStore> store;
    // Long names, whole paths and whole figures of the records that have
    // any; read them through store/beyond_records.h.
    std::unique_ptr<BeyondRecords> beyond;
};

// The one comparison used for every name: "a" to "z" taken as "A" to "Z",
// bytes unsigned, the shorter string smaller. <0, 0 or >0.
int compare_nocase(const char* a, const char* b);

// Copies template (every field but the links) into a new record and links it
// into disk's files list in name order. first is true for the first file put
// into disk (its list is then empty). A new name equal to existing names goes
// in front of them, except when the list's first entry has that name: then
// directly after the first entry. Returns the new record, or null when memory
// is exhausted (nothing is linked then).
FileEntry* insert_file(Inventory& inventory, const FileEntry& file_template, bool first,
                       DiskEntry* disk);

// A directory's files as a scan hands them over, the whole directory
// before the next: make_file makes each record at once (null when memory is
// exhausted, as insert_file), and link_files links those made, in the order
// made, into disk's list in one pass. The list is the one insert_file would
// have built from them, first to last, starting from an empty list. Where
// the names are distinct (any directory but a damaged one), the records are
// also moved among their places so that the list runs through memory in
// order: made[i] is then set to where the record made i-th stands. What is
// kept beyond a record, by its address, is set after the link.
FileEntry* make_file(Inventory& inventory, const FileEntry& file_template);
void link_files(Inventory& inventory, DiskEntry* disk, std::span<FileEntry*> made);

// A new zero-filled record at the end of disk's files list, whose last
// record is tail (null for an empty list), made the tail, with its disk set:
// what insert_file does when the new name is greater than every name in the
// list, without the search. The caller then fills its stored fields (the
// load decodes them straight into it) and makes sure the name does sort
// after tail's. Null when memory is exhausted (nothing is linked then).
FileEntry* append_file(Inventory& inventory, DiskEntry* disk, FileEntry*& tail);

// The memory of count file records about to be made one after another (the
// load's run of a directory's records), counted at once when it is there,
// as count makings would each find it in their turn; false, and nothing
// counted, when it is not. The next count records made take their memory
// from it instead of counting their own; settle_file_memory gives back what
// was not taken. Nothing else may ask for memory in between.
bool prepay_file_memory(Inventory& inventory, std::size_t count);
void settle_file_memory(Inventory& inventory);

// Appends a directory record at the end of the catalogue (the load keeps the
// order of its file).
void append_disk_entry(Inventory& inventory, DiskEntry* entry);

// Places a new directory record in catalogue order: in front of the first
// entry whose (disk_name, subdir) is not smaller, except that a key equal to
// the list's first entry's goes directly after it.
void place_disk_entry(Inventory& inventory, DiskEntry* entry);

// A directory's number of files as its file_count holds it: 16 signed bits,
// so a directory of more files (a host directory may hold any number) shows
// the most the field can hold rather than a negative count.
constexpr std::int16_t stored_file_count(std::size_t count) {
    return count > 32767 ? std::int16_t{32767} : static_cast<std::int16_t>(count);
}

// Numbers the directories 1, 2, 3 ... along the list; every file takes its
// directory's number.
void renumber(Inventory& inventory);

// The catalogue of a command whose process ends once it is saved: its
// memory goes back with the process's, in one go, rather than table by
// table and string by string at the end of the command (tens of
// milliseconds for a million files). Under the address sanitizer it is
// freed as usual, so that its leak checker still sees every other leak.
void end_with_process(std::unique_ptr<Inventory> inventory);

// Removes every entry of the first run of consecutive directories whose
// disk_name matches name (compare_nocase), with all their files. Does not
// touch files_by_name.
void remove_disk(Inventory& inventory, const char* name);

// True when a disk of that name stands where the catalogue order puts it
// (the first entry not smaller than name matches it under compare_nocase):
// the lookup of Delete Disk before it removes.
bool holds_disk(const Inventory& inventory, const char* name);

}  // namespace talliver
