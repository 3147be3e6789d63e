#pragma once
// The catalogue's side of a disk walk: the disk's old records go, and a
// directory record in catalogue order takes each directory the walk reports,
// with its files in name order (insert_file) and their count. A comparison,
// when given, sees the old records just before they go and every new one as
// it is taken (changes/disk_changes.h).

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
    // new one, its path cut to the 63 characters a record holds. Both are
    // placed in catalogue order at once (place_disk_entry).
    bool directory_begins(std::string_view relative, const DiskFacts& facts) override;
    // Sets work's directory and inserts it; on false the count of the files
    // taken so far stands in the directory.
    bool file(FileEntry& work) override;
    void directory_ends() override;

private:
    Inventory& inventory_;
    DiskComparison* comparison_;
    DiskEntry* root_ = nullptr;
    DiskEntry* directory_ = nullptr;
    int count_ = 0;
};

}  // namespace talliver
