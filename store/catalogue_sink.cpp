#include "store/catalogue_sink.h"

#include <cstring>

#include "changes/disk_changes.h"

namespace talliver {

namespace {

void copy_cut(char* field, std::size_t width, std::string_view text) {
    std::size_t n = text.size() < width ? text.size() : width;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool CatalogueSink::disk_begins(const char* disk_name) {
    if (comparison_) comparison_->take_old(inventory_, disk_name);
    remove_disk(inventory_, disk_name);
    inventory_.first_by_name = nullptr;
    root_ = inventory_.make_disk_entry();
    return root_ != nullptr;
}

bool CatalogueSink::directory_begins(std::string_view relative, const DiskFacts& facts) {
    DiskEntry* entry = relative.empty() ? root_ : inventory_.make_disk_entry();
    if (!entry) return false;
    std::memcpy(entry->disk_name, facts.disk_name, sizeof entry->disk_name);
    if (relative.empty())
        // A single blank sorts the root in front of every subdirectory of its disk.
        std::strcpy(entry->subdir, " ");
    else
        copy_cut(entry->subdir, sizeof entry->subdir - 1, relative);
    std::memcpy(entry->date_taken, facts.date_taken, sizeof entry->date_taken);
    entry->free_space = facts.free_space;
    std::memcpy(entry->description, facts.description, sizeof entry->description);
    place_disk_entry(inventory_, entry);
    if (comparison_) comparison_->directory(entry->subdir);
    directory_ = entry;
    count_ = 0;
    return true;
}

bool CatalogueSink::file(FileEntry& work) {
    work.disk = directory_;
    if (!insert_file(inventory_, work, /*first=*/count_ == 0, directory_)) {
        directory_->file_count = stored_file_count(static_cast<std::size_t>(count_));
        return false;
    }
    ++count_;
    if (comparison_) comparison_->file(work);
    return true;
}

void CatalogueSink::directory_ends() {
    directory_->file_count = stored_file_count(static_cast<std::size_t>(count_));
}

}  // namespace talliver
