#pragma once
// The catalogue's side of a disk walk: the disk's old records go, and a
// directory record in catalogue order takes each directory the walk reports,
// with its files in name order and their count. A directory's files are
// made as they come and linked in name order when it ends (make_file and
// link_files: the list insert_file would give, without an index lookup a
// file). What a record
// cannot hold (a long name, a whole size, count, free space or path) is kept
// beside it (store/beyond_records.h). A comparison, when given, sees the old
// records just before they go and every new one as it is taken
// (changes/disk_changes.h).

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/catalogue.h"
#include "store/scan_sink.h"

namespace talliver {

class DiskComparison;

class CatalogueSink final : public ScanSink {
public:
    explicit CatalogueSink(Inventory& inventory, DiskComparison* comparison = nullptr)
        : inventory_(inventory), comparison_(comparison) {}

    // Removes the disk's records (remove_disk) and forgets the name order,
    // which may have threaded them; the caller rebuilds it before following
    // it again. Takes the root's record now: false when it cannot be had.
    bool disk_begins(const char* disk_name) override;
    // The root takes the record disk_begins made, as " "; a subdirectory a
    // new one, its path as the record holds it (record_subdir). Both are
    // placed in catalogue order at once (place_disk_entry).
    bool directory_begins(std::string_view relative, const DiskFacts& facts,
                          const DirectoryWhole& whole) override;
    // Sets work's directory and makes its record; on false the files taken
    // so far stand in the directory, linked and counted.
    bool file(FileEntry& work, const FileWhole& whole) override;
    // Links the directory's files and sets their count.
    void directory_ends() override;

    // The files handed over since disk_begins, and the ones recorded.
    std::uint64_t files_read() const { return read_; }
    std::uint64_t files_recorded() const { return recorded_; }

private:
    Inventory& inventory_;
    DiskComparison* comparison_;
    DiskEntry* root_ = nullptr;
    DiskEntry* directory_ = nullptr;
    std::uint64_t count_ = 0;
    std::vector<FileEntry*> made_;  // the directory's files so far, in the order taken
    // What is kept beyond the directory's records, set once they are linked
    // (link_files may move them): the long names' bytes one after another,
    // and for each file that has anything, its place in made_.
    struct Beyond {
        std::uint32_t made;
        std::uint32_t name_at;
        std::uint32_t name_length;
        std::uint64_t size;  // 0: none beyond the record's
    };
    std::vector<Beyond> beyond_;
    std::string beyond_names_;
    std::size_t beyond_held_ = 0;  // their memory, counted until they are set
    std::uint64_t read_ = 0;
    std::uint64_t recorded_ = 0;
    std::unordered_set<std::string> cut_paths_;  // of this disk, to keep them apart
};

// A subdirectory's path as its record holds it: the whole path when it has
// 63 characters or fewer; otherwise its first 56, "~" and six hex digits
// of a hash of the whole path (letters folded), so that two deep
// directories never share a record's path and a re-take of the disk gives
// each the same one. taken holds the cut paths given so far on this disk:
// on the rare clash the hash is taken again, of the path and a count.
void record_subdir(std::string_view whole, std::unordered_set<std::string>& taken,
                   char (&subdir)[64]);

}  // namespace talliver
