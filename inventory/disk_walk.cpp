#include "inventory/disk_walk.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/byte_source.h"
#include "archives/member_tree.h"
#include "console/dos_services.h"
#include "console/messages.h"
#include "inventory/entry_forms.h"

namespace talliver {

namespace {

constexpr unsigned SEARCH_MASK = 0x37;  // everything but volume labels

// An archive's members, read once and walked directory by directory.
struct OpenedArchive {
    std::string dos_path;  // of the file on the disk that holds it ("A:\\GAMES\\DOOM.ZIP")
    std::string dos_name;  // its own name, which picks its readers
    int depth = 0;         // 0 for an archive on the disk, 1 for one inside it, ...
    archives::Listing listing;
    archives::MemberTree tree;
    // The archives inside it that are opened, listed by member index while
    // the file was open for its own listing. Each is handed to the walk once,
    // when it reaches it, and held no longer than its own directories are
    // pending.
    mutable std::map<std::size_t, std::shared_ptr<OpenedArchive>> nested;
    // The members from this index on were not read with the others (too
    // many held): each is read when the walk reaches it. One below it that
    // nested lacks is a file and nothing more.
    std::size_t read_later_from = std::numeric_limits<std::size_t>::max();
};

// A directory still to be read: one of the disk's, an archive still to be
// opened, or a directory of an opened archive.
struct Pending {
    // Relative paths in full. The stored names are cut to 63 characters, but
    // a search by a cut path would read another directory (or the directory
    // itself, over and over), so the search always uses the whole path.
    // Beside each, its path in long names.
    std::string relative;
    std::string long_path;
    // An archive to open: a file of the disk, or (opened set) the member
    // index of opened's listing.
    bool archive = false;
    // The archive this directory is of, or an archive to open is inside.
    std::shared_ptr<const OpenedArchive> opened;
    std::size_t index = 0;  // into opened->tree.directories, or its listing's members
};

struct Walk {
    ScanSink& sink;
    ScanProgress& progress;
    FileEntry& work;
    const WalkOptions& options;
    std::string prefix;  // "A:\"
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

// Fills the work record with one file, a disk's or an archive member, shows
// it and hands it to the sink; false when the sink has no room. The record's
// size stops at 2 GiB - 1, the whole one is beside it.
bool take_file(Walk& walk, std::string_view dos_name, std::uint64_t size, std::uint16_t date,
               std::uint16_t time, std::uint8_t attribute, const FileWhole& whole) {
    FileEntry& work = walk.work;
    format_file_name(dos_name, work.file_name);
    work.size = static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
    format_file_date(date, work.date);
    format_file_time(time, work.time);
    work.attribute = attribute;
    walk.progress.file_found(work);
    return walk.sink.file(work, whole);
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
    do {
        if (found.name[0] == '.') continue;  // ".", ".." and nothing else on DOS
        // Measured once, a byte at a time: the search has just copied the
        // name in, and a wide read of it (strlen's) waits for those stores.
        std::size_t length = 0;
        while (length < sizeof found.name - 1 && found.name[length] != '\0') ++length;
        const std::string_view name(found.name, length);
        const std::string_view long_name =
            found.long_name.empty() ? name : std::string_view(found.long_name);
        if ((found.attribute & dos::ATTR_DIRECTORY) && !found.boundary) {
            walk.pending.push_back(
                {joined(relative, name), joined(long_path, long_name), false, nullptr, 0});
            continue;
        }
        if (!take_file(walk, name, found.size, found.date, found.time, found.attribute,
                       {found.long_name, found.whole_size ? found.whole_size : found.size}))
            return false;
        // The archive is the file it is, and its members a directory after.
        if (walk.options.archives && archives::archive_name(name))
            walk.pending.push_back({joined(relative, name), joined(long_path, long_name),
                                    /*archive=*/true, nullptr, 0});
    } while (dos::find_next(found) == dos::ERR_NONE);
    return true;
}

// Hands over one directory of an opened archive and queues its
// subdirectories. at.relative: the directory's whole path below the root.
bool take_members(Walk& walk, const DiskFacts& facts, const Pending& at) {
    const archives::TreeDirectory& directory = at.opened->tree.directories[at.index];
    if (!walk.sink.directory_begins(at.relative, facts, DirectoryWhole{at.long_path})) return false;
    bool nested_too_deep = false;
    for (const archives::TreeFile& file : directory.files) {
        const archives::Member& m = *file.member;
        const std::string_view long_name =
            file.long_name == file.dos_name ? std::string_view{} : std::string_view(file.long_name);
        if (!take_file(walk, file.dos_name, m.size, m.date, m.time, m.attribute,
                       {long_name, m.size}))
            return false;
        if (archives::archive_name(file.dos_name)) {
            if (at.opened->depth < archives::ARCHIVE_NESTING_MAX)
                walk.pending.push_back(
                    {joined(at.relative, file.dos_name), joined(at.long_path, file.long_name),
                     /*archive=*/true, at.opened,
                     static_cast<std::size_t>(&m - at.opened->listing.members.data())});
            else
                nested_too_deep = true;
        }
    }
    if (nested_too_deep)
        walk.progress.archive_trouble(at.relative,
                                      archives::trouble_text(archives::Trouble::nesting_limit));
    walk.sink.directory_ends();
    walk.progress.directory_read(at.relative);
    // The archive's own path, which every directory inside it begins with.
    const std::size_t below = directory.relative.empty() ? 0 : directory.relative.size() + 1;
    const std::string archive_path = at.relative.substr(0, at.relative.size() - below);
    const std::size_t long_below = directory.long_path.empty() ? 0 : directory.long_path.size() + 1;
    const std::string archive_long_path = at.long_path.substr(0, at.long_path.size() - long_below);
    for (std::size_t child : directory.children) {
        const archives::TreeDirectory& inner = at.opened->tree.directories[child];
        walk.pending.push_back({joined(archive_path, inner.relative),
                                joined(archive_long_path, inner.long_path), false, at.opened,
                                child});
    }
    return true;
}

// The archive's members as the walk shows them, and what made them doubtful.
void build_tree(OpenedArchive& opened) {
    opened.tree = archives::build_member_tree(opened.listing.members);
    if (opened.tree.unsafe) opened.listing.note(archives::Trouble::unsafe_names);
}

// The archive inside outer whose bytes are data, listed.
std::shared_ptr<OpenedArchive> inner_archive(const OpenedArchive& outer, std::string dos_name,
                                             std::vector<std::uint8_t>& data) {
    auto inner = std::make_shared<OpenedArchive>();
    inner->dos_path = outer.dos_path;
    inner->dos_name = std::move(dos_name);
    inner->depth = outer.depth + 1;
    archives::MemorySource bytes(data);
    inner->listing = archives::list_archive(bytes, inner->dos_name);
    return inner;
}

// The archive inside outer at member index, read on its own: outer opened
// again and walked to it. Null when it cannot be had whole.
std::shared_ptr<OpenedArchive> read_alone(const OpenedArchive& outer, std::size_t index,
                                          std::string dos_name) {
    int error = dos::ERR_NONE;
    archives::DosFileSource source(outer.dos_path, error);
    if (error != dos::ERR_NONE) return nullptr;
    std::shared_ptr<OpenedArchive> inner;
    const std::size_t wanted[] = {index};
    archives::read_members_data(source, outer.dos_name, wanted,
                                [&](std::size_t, std::vector<std::uint8_t>& data) {
                                    inner = inner_archive(outer, std::move(dos_name), data);
                                    return true;
                                });
    return inner;
}

// Lists the archives inside opened that the walk will open, from source,
// the file opened's own listing was read from: their data is decompressed in
// one walk of its headers, listed, and let go, as long as their members held
// stay within nested_members_held. A checkpoint after each, as the walk
// takes one before each directory: false when one stopped the walk.
bool list_nested(Walk& walk, archives::ByteSource& source, OpenedArchive& opened) {
    if (opened.depth >= archives::ARCHIVE_NESTING_MAX) return true;
    std::map<std::size_t, std::string_view> names;  // member index -> its alias
    for (const archives::TreeDirectory& directory : opened.tree.directories)
        for (const archives::TreeFile& file : directory.files)
            if (archives::archive_name(file.dos_name))
                names.emplace(static_cast<std::size_t>(file.member - opened.listing.members.data()),
                              file.dos_name);
    if (names.empty()) return true;
    std::vector<std::size_t> indexes;
    indexes.reserve(names.size());
    for (const auto& [index, name] : names) indexes.push_back(index);
    bool go_on = true;
    std::size_t held = 0;
    archives::read_members_data(
        source, opened.dos_name, indexes, [&](std::size_t index, std::vector<std::uint8_t>& data) {
            auto inner = inner_archive(opened, std::string(names.at(index)), data);
            held += inner->listing.members.size();
            opened.nested.emplace(index, std::move(inner));
            if (!(go_on = walk.progress.checkpoint())) return false;
            if (held < walk.options.nested_members_held) return true;
            opened.read_later_from = index + 1;
            return false;
        });
    return go_on;
}

// The archive at names: a file of the disk read through its drive, its
// members in a tree and the archives inside it listed, or one of those. Null
// when it is a file and nothing more with nothing to say, or when a
// checkpoint stopped the walk (stopped set); otherwise its listing may still
// be unrecognised or hold trouble.
std::shared_ptr<OpenedArchive> opened_archive(Walk& walk, const Pending& at, bool& stopped) {
    if (at.opened) {
        std::shared_ptr<OpenedArchive> inner;
        if (const auto found = at.opened->nested.find(at.index); found != at.opened->nested.end()) {
            inner = std::move(found->second);
            at.opened->nested.erase(found);
        } else if (at.index >= at.opened->read_later_from) {
            inner =
                read_alone(*at.opened, at.index, at.relative.substr(at.relative.rfind('\\') + 1));
        }
        // Its own format's headers only, or too large: a file.
        if (!inner) return nullptr;
        if (inner->listing.recognised) build_tree(*inner);
        return inner;
    }
    auto opened = std::make_shared<OpenedArchive>();
    const std::size_t slash = at.relative.rfind('\\');
    opened->dos_name = slash == std::string::npos ? at.relative : at.relative.substr(slash + 1);
    opened->dos_path = walk.prefix + at.relative;
    int error = dos::ERR_NONE;
    archives::DosFileSource source(opened->dos_path, error);
    if (error != dos::ERR_NONE) {
        opened->listing.note(archives::Trouble::unreadable);
        return opened;
    }
    opened->listing = archives::list_archive(source, opened->dos_name);
    if (!opened->listing.recognised) return opened;
    build_tree(*opened);
    if (!list_nested(walk, source, *opened)) {
        stopped = true;
        return nullptr;
    }
    return opened;
}

enum class Opened { go_on, no_room, stopped };

// Opens the archive at names and hands over its root directory; an archive
// that cannot be read is the file it is, and nothing more.
Opened open_archive(Walk& walk, const DiskFacts& facts, const Pending& at) {
    bool stopped = false;
    std::shared_ptr<OpenedArchive> opened = opened_archive(walk, at, stopped);
    // A read fault is the medium's, and the walk meets it again if it
    // lasts; the archive alone is given up.
    critical_error_text.clear();
    if (stopped) return Opened::stopped;
    if (!opened) return Opened::go_on;
    if (opened->listing.trouble != archives::Trouble::none)
        walk.progress.archive_trouble(at.relative, archives::trouble_text(opened->listing.trouble));
    // Nothing read, nothing to show: no empty directory stands for it.
    if (!opened->listing.recognised || opened->listing.members.empty()) return Opened::go_on;
    return take_members(walk, facts, {at.relative, at.long_path, false, std::move(opened), 0})
               ? Opened::go_on
               : Opened::no_room;
}

ScanEnd walk_subdirectories(Walk& walk, const DiskFacts& facts) {
    while (!walk.pending.empty()) {
        Pending next = std::move(walk.pending.front());
        walk.pending.pop_front();
        const std::string& relative = next.relative;
        if (!walk.progress.checkpoint()) return ScanEnd::stopped;
        const std::string pattern = walk.prefix + relative + "\\*.*";
        walk.progress.searching(pattern);
        if (next.archive) {
            const Opened opened = open_archive(walk, facts, next);
            if (opened == Opened::stopped) return ScanEnd::stopped;
            if (opened == Opened::no_room) return out_of_room(walk);
            continue;
        }
        if (next.opened) {
            if (!take_members(walk, facts, next)) return out_of_room(walk);
            continue;
        }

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
                  ScanProgress& progress, const WalkOptions& options) {
    Walk walk{
        sink, progress, work, options, std::string(drive_spec.substr(0, drive_spec.find('*'))), {}};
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
