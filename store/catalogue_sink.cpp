#include "store/catalogue_sink.h"

#include <cstdio>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "changes/disk_changes.h"
#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "store/beyond_records.h"

namespace talliver {

namespace {

constexpr std::size_t SUBDIR_MAX = 63;
constexpr std::size_t CUT_KEEP = 56;  // then "~" and six hex digits

}  // namespace

void record_subdir(std::string_view whole, std::unordered_set<std::string>& taken,
                   char (&subdir)[64]) {
    if (whole.size() <= SUBDIR_MAX) {
        std::memcpy(subdir, whole.data(), whole.size());
        subdir[whole.size()] = '\0';
        return;
    }
    const std::string folded = ascii_upper(whole);
    for (std::uint64_t salt = 0;; ++salt) {
        const std::uint64_t hash = XXH3_64bits_withSeed(folded.data(), folded.size(), salt);
        char cut[64];
        std::memcpy(cut, folded.data(), CUT_KEEP);
        std::snprintf(cut + CUT_KEEP, sizeof cut - CUT_KEEP, "~%06X",
                      static_cast<unsigned>(hash & 0xFFFFFF));
        // The record keeps the medium's letters; only the tail is ours.
        std::memcpy(cut, whole.data(), CUT_KEEP);
        std::string key = ascii_upper(std::string_view(cut));
        if (taken.insert(key).second) {
            std::memcpy(subdir, cut, SUBDIR_MAX + 1);
            return;
        }
    }
}

bool CatalogueSink::disk_begins(const char* disk_name) {
    if (comparison_) comparison_->take_old(inventory_, disk_name);
    remove_disk(inventory_, disk_name);
    inventory_.drop_name_order();
    cut_paths_.clear();
    read_ = recorded_ = 0;
    root_ = inventory_.make_disk_entry();
    return root_ != nullptr;
}

bool CatalogueSink::directory_begins(std::string_view relative, const DiskFacts& facts,
                                     const DirectoryWhole& whole) {
    DiskEntry* entry = relative.empty() ? root_ : inventory_.make_disk_entry();
    if (!entry) return false;
    std::memcpy(entry->disk_name, facts.disk_name, sizeof entry->disk_name);
    if (relative.empty())
        // A single blank sorts the root in front of every subdirectory of its disk.
        std::strcpy(entry->subdir, " ");
    else
        record_subdir(relative, cut_paths_, entry->subdir);
    std::memcpy(entry->date_taken, facts.date_taken, sizeof entry->date_taken);
    entry->free_space = facts.free_space;
    std::memcpy(entry->description, facts.description, sizeof entry->description);
    place_disk_entry(inventory_, entry);
    if (comparison_) comparison_->directory(relative);
    set_whole_path(inventory_, *entry, relative);
    set_long_path(inventory_, *entry, whole.long_path);
    if (facts.whole_free_space > facts.free_space)
        set_whole_free_space(inventory_, *entry, facts.whole_free_space);
    if (relative.empty()) set_taken_from(inventory_, *entry, facts.medium);
    directory_ = entry;
    count_ = 0;
    return true;
}

bool CatalogueSink::file(FileEntry& work, const FileWhole& whole) {
    work.disk = directory_;
    ++read_;
    FileEntry* entry = make_file(inventory_, work);
    if (!entry) {
        directory_ends();
        return false;
    }
    const bool bigger = whole.size > static_cast<std::uint64_t>(entry->size < 0 ? 0 : entry->size);
    if (!whole.long_name.empty() || bigger) {
        beyond_.push_back({static_cast<std::uint32_t>(made_.size()),
                           static_cast<std::uint32_t>(beyond_names_.size()),
                           static_cast<std::uint32_t>(whole.long_name.size()),
                           bigger ? whole.size : 0});
        beyond_names_.append(whole.long_name);
        // Counted now, as setting it at once would count it: the next
        // file's record must find the memory that is really left.
        const std::size_t held = whole.long_name.size() + (bigger ? sizeof whole.size : 0);
        dos::account_memory(static_cast<std::int64_t>(held));
        beyond_held_ += held;
    }
    made_.push_back(entry);
    ++count_;
    ++recorded_;
    if (comparison_) comparison_->file(work, static_cast<std::int64_t>(whole.size));
    return true;
}

void CatalogueSink::directory_ends() {
    link_files(inventory_, directory_, made_);
    dos::account_memory(-static_cast<std::int64_t>(beyond_held_));
    beyond_held_ = 0;
    for (const Beyond& b : beyond_) {
        FileEntry& entry = *made_[b.made];
        if (b.name_length)
            set_long_name(inventory_, entry,
                          std::string_view(beyond_names_.data() + b.name_at, b.name_length));
        if (b.size) set_whole_size(inventory_, entry, b.size);
    }
    beyond_.clear();
    beyond_names_.clear();
    made_.clear();
    directory_->file_count = stored_file_count(count_);
    if (count_ > static_cast<std::uint64_t>(directory_->file_count))
        set_whole_file_count(inventory_, *directory_, count_);
}

}  // namespace talliver
