#pragma once
// What changed on a disk between two takes of it, and what a take under a
// name the catalogue holds is about to replace.
//
// A DiskComparison watches one take: the catalogue sink hands it the old
// records of the disk just before they go (take_old), then every directory
// and file the walk records, and after the walk finish() counts the old
// files that never came back. Files are matched by their DOS path (the whole
// path of the directory, however long, and the 12-character name, letter
// case aside); a file found under both takes is changed when its size (in
// full, past the record's cap), date, time or attribute differs.
//
//     DiskComparison comparison(/*list_changes=*/true);
//     CatalogueSink sink(inventory, &comparison);
//     walk_disk(...);                      // sink calls take_old, directory, file
//     comparison.finish();
//     comparison.counts(); comparison.changes();

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue.h"

namespace talliver {

// The disk a name stands for in the catalogue: what a take under that name
// replaces.
struct TakenBefore {
    char date_taken[9];  // "MM/DD/YY"
    long files;          // every file record of the disk (file_count is capped)
    char description[31];
};

// True, with out filled, when the catalogue holds a disk of that name
// (compare_nocase on the 11 characters).
bool find_taken_before(const Inventory& inventory, const char* disk_name, TakenBefore& out);

// "1,234": the count with a comma between each group of three digits.
std::string grouped_count(long count);
// "1,234 files", "1 file".
std::string file_count_text(long count);
// "Replaces GAMES taken 03/14/94, 1,234 files": disk_name blank-padded or not.
std::string replaces_notice(std::string_view disk_name, const TakenBefore& before);

struct ChangeCounts {
    long added = 0;
    long removed = 0;
    long changed = 0;
};

struct FileChange {
    char kind;         // '+' added, '-' removed, '~' changed
    std::string path;  // the DOS path from the root: "\GAMES\DOOM.EXE"
};

class DiskComparison {
public:
    // list_changes: keep every change for changes(), not only the counts.
    explicit DiskComparison(bool list_changes = false);
    ~DiskComparison();
    DiskComparison(const DiskComparison&) = delete;
    DiskComparison& operator=(const DiskComparison&) = delete;

    // The records the catalogue holds under disk_name, copied before they
    // are removed. A disk it does not hold makes this a first take.
    void take_old(const Inventory& inventory, const char* disk_name);
    // A directory of the new take begins: its whole path below the root,
    // "" for the root.
    void directory(std::string_view path);
    // A file of that directory, in its stored forms, and its size in full.
    void file(const FileEntry& file, std::int64_t size);
    // The walk is over: what the old take held and this one did not is
    // removed. changes() is then in catalogue order.
    void finish();

    // True when the catalogue held no disk of the name before this take.
    bool new_disk() const { return new_disk_; }
    const ChangeCounts& counts() const { return counts_; }
    const std::vector<FileChange>& changes() const { return changes_; }

private:
    struct Old;  // the copy of the old take, and its index
    struct Noted {
        char kind;
        std::string subdir;
        char file_name[13];
    };
    void note(char kind, std::string_view subdir, const char* file_name);

    bool list_changes_;
    bool new_disk_ = true;
    std::unique_ptr<Old> old_;
    std::uint32_t directory_ = 0;  // the current directory's index in the old take
    std::string subdir_;
    ChangeCounts counts_;
    std::vector<Noted> noted_;  // in the order found, until finish() sorts them
    std::vector<FileChange> changes_;
};

// "new disk", or "3 added, 1 removed, 2 changed".
std::string change_summary(bool new_disk, const ChangeCounts& counts);

}  // namespace talliver
