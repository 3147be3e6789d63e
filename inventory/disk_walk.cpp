#include "inventory/disk_walk.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>

#include "console/dos_services.h"
#include "console/messages.h"
#include "inventory/entry_forms.h"

namespace talliver {

namespace {

constexpr unsigned SEARCH_MASK = 0x37;  // everything but volume labels

struct Walk {
    ScanSink& sink;
    ScanProgress& progress;
    FileEntry& work;
    std::string prefix;  // "A:\"
    // Relative paths in full. The stored names are cut to 63 characters, but
    // a search by a cut path would read another directory (or the directory
    // itself, over and over), so the search always uses the whole path.
    std::deque<std::string> pending;
};

std::uint32_t free_space_of(char drive) {
    dos::DiskSpace space;
    if (dos::get_disk_space(drive - 'A' + 1, space) != dos::ERR_NONE) {
        // The root was just read, so this is a passing fault: record no free
        // space rather than stop, and keep its text from turning up later.
        critical_error_text.clear();
        return 0;
    }
    // Saturated rather than wrapped: a large disk shows as nearly 4 GB free,
    // never as a few bytes.
    std::uint64_t bytes = std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
                          space.bytes_per_sector;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(bytes > most ? most : bytes);
}

ScanEnd out_of_room(Walk& walk) {
    walk.progress.out_of_room();
    return ScanEnd::stopped;
}

// Hands over every file the search yields and queues every plain directory
// below it. found holds the search's first entry.
bool take_entries(Walk& walk, dos::FindData& found, std::string_view relative) {
    FileEntry& work = walk.work;
    do {
        if (found.name[0] == '.') continue;  // ".", ".." and nothing else on DOS
        if (found.attribute == dos::ATTR_DIRECTORY) {
            if (relative.empty())
                walk.pending.emplace_back(found.name);
            else
                walk.pending.emplace_back(std::string(relative) + '\\' + found.name);
            continue;
        }
        format_file_name(found.name, work.file_name);
        work.size = static_cast<std::int32_t>(found.size);
        format_file_date(found.date, work.date);
        format_file_time(found.time, work.time);
        work.attribute = found.attribute;
        walk.progress.file_found(work);
        if (!walk.sink.file(work)) return false;
    } while (dos::find_next(found) == dos::ERR_NONE);
    return true;
}

ScanEnd walk_subdirectories(Walk& walk, const DiskFacts& facts) {
    while (!walk.pending.empty()) {
        std::string relative = std::move(walk.pending.front());
        walk.pending.pop_front();
        if (!walk.progress.checkpoint()) return ScanEnd::stopped;

        std::string pattern = walk.prefix + relative + "\\*.*";
        walk.progress.searching(pattern);
        dos::FindData found;
        int error = dos::find_first(pattern, SEARCH_MASK, found);
        if (error != dos::ERR_NONE) walk.progress.search_failed(error);

        if (!walk.sink.directory_begins(relative, facts)) return out_of_room(walk);
        if (error == dos::ERR_NONE && !take_entries(walk, found, relative))
            return out_of_room(walk);
        walk.sink.directory_ends();
        walk.progress.directory_read(relative);
    }
    return ScanEnd::taken;
}

}  // namespace

ScanEnd walk_disk(std::string_view drive_spec, DiskFacts& facts, FileEntry& work, ScanSink& sink,
                  ScanProgress& progress) {
    Walk walk{sink, progress, work, std::string(drive_spec.substr(0, drive_spec.find('*'))), {}};
    progress.searching(drive_spec);
    if (!progress.checkpoint()) return ScanEnd::stopped;
    dos::FindData found;
    int error = dos::find_first(drive_spec, SEARCH_MASK, found);
    if (error != dos::ERR_NONE) {
        // Nothing readable: whatever the catalogue holds for this disk stays.
        progress.search_failed(error);
        return ScanEnd::unreadable;
    }

    if (!sink.disk_begins(facts.disk_name)) return out_of_room(walk);
    facts.free_space = free_space_of(drive_spec[0]);
    progress.describe(facts);
    if (!sink.directory_begins({}, facts)) return out_of_room(walk);
    if (!take_entries(walk, found, {})) return out_of_room(walk);
    sink.directory_ends();
    progress.directory_read({});
    if (!progress.checkpoint()) return ScanEnd::stopped;
    return walk_subdirectories(walk, facts);
}

}  // namespace talliver
