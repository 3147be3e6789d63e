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
    // Beside each, its path in long names.
    struct Pending {
        std::string relative;
        std::string long_path;
    };
    std::deque<Pending> pending;
};

void take_free_space(char drive, DiskFacts& facts) {
    facts.free_space = 0;
    facts.whole_free_space = 0;
    dos::DiskSpace space;
    if (dos::get_disk_space(drive - 'A' + 1, space) != dos::ERR_NONE) {
        // The root was just read, so this is a passing fault: record no free
        // space rather than stop, and keep its text from turning up later.
        critical_error_text.clear();
        return;
    }
    // Saturated rather than wrapped: a large disk shows as nearly 4 GB free,
    // never as a few bytes; the whole figure is kept beside the record.
    std::uint64_t bytes = std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
                          space.bytes_per_sector;
    if (space.whole_bytes > bytes) bytes = space.whole_bytes;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    facts.free_space = static_cast<std::uint32_t>(bytes > most ? most : bytes);
    facts.whole_free_space = bytes;
}

std::string joined(std::string_view parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    std::string path(parent);
    path += '\\';
    path += name;
    return path;
}

ScanEnd out_of_room(Walk& walk) {
    walk.progress.out_of_room();
    return ScanEnd::stopped;
}

// Hands over every file the search yields and queues every directory below
// it. found holds the search's first entry. Every entry with the directory
// bit is a directory, whatever else its attribute holds: a hidden, system,
// read-only or archive directory (12h, 16h, 11h, 30h, a host's dot-
// directories) holds files like any other. Only a directory that is
// another disk (a mount point inside a host tree) is recorded as a file
// with its attribute and not entered.
bool take_entries(Walk& walk, dos::FindData& found, std::string_view relative,
                  std::string_view long_path) {
    FileEntry& work = walk.work;
    do {
        if (found.name[0] == '.') continue;  // ".", ".." and nothing else on DOS
        if ((found.attribute & dos::ATTR_DIRECTORY) && !found.boundary) {
            walk.pending.push_back(
                {joined(relative, found.name),
                 joined(long_path, found.long_name.empty() ? std::string_view(found.name)
                                                           : std::string_view(found.long_name))});
            continue;
        }
        format_file_name(found.name, work.file_name);
        work.size = static_cast<std::int32_t>(found.size);
        format_file_date(found.date, work.date);
        format_file_time(found.time, work.time);
        work.attribute = found.attribute;
        walk.progress.file_found(work);
        const FileWhole whole{found.long_name, found.whole_size ? found.whole_size : found.size};
        if (!walk.sink.file(work, whole)) return false;
    } while (dos::find_next(found) == dos::ERR_NONE);
    return true;
}

ScanEnd walk_subdirectories(Walk& walk, const DiskFacts& facts) {
    while (!walk.pending.empty()) {
        Walk::Pending next = std::move(walk.pending.front());
        walk.pending.pop_front();
        const std::string& relative = next.relative;
        if (!walk.progress.checkpoint()) return ScanEnd::stopped;

        std::string pattern = walk.prefix + relative + "\\*.*";
        walk.progress.searching(pattern);
        dos::FindData found;
        int error = dos::find_first(pattern, SEARCH_MASK, found);
        if (error != dos::ERR_NONE) walk.progress.search_failed(error);

        if (!walk.sink.directory_begins(relative, facts, DirectoryWhole{next.long_path}))
            return out_of_room(walk);
        if (error == dos::ERR_NONE && !take_entries(walk, found, relative, next.long_path))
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
    take_free_space(drive_spec[0], facts);
    progress.describe(facts);
    if (!sink.directory_begins({}, facts, {})) return out_of_room(walk);
    if (!take_entries(walk, found, {}, {})) return out_of_room(walk);
    sink.directory_ends();
    progress.directory_read({});
    if (!progress.checkpoint()) return ScanEnd::stopped;
    return walk_subdirectories(walk, facts);
}

}  // namespace talliver
