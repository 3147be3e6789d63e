#pragma once
// Host directories as DOS sees them: each directory's entries in a fixed
// order (by the bytes of the host names) with their 8.3 aliases, attribute
// bytes, DOS times and capped sizes.
//
// Resolving a DOS path needs the alias table of every directory on the way.
// The caller walks the way down itself, relative to open directories
// (platform/drives/host_listing.h); tables are cached by host path and
// checked against the directory's identity and modification time, as the
// caller's stat gives them, before use, so resolving a path costs one stat
// per level, not a listing. A table read so soon after the directory's
// last change that a further change could share its timestamp is never
// trusted again; the services that create, rename or remove entries forget
// the tables they touch.
//
// Safe to use from several threads.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_names.h"
#include "platform/drives/host_listing.h"
#include "platform/drives/volume.h"
#include "platform/unique_fd.h"

namespace talliver::dos::host {

struct HostEntry {
    std::string host_name;
    ShortName alias{};
    bool is_directory = false;  // a real directory, not a link to one
};

struct AliasTable {
    bool directories_only = false;        // files left out: good for paths through it
    std::vector<HostEntry> entries;       // by host-name bytes
    std::vector<std::uint32_t> by_alias;  // entries' indices ordered by alias
    // Null when no entry has that alias (an upper-case 8.3 name).
    const HostEntry* find(std::string_view alias) const;
};

// The alias table of the host directory host_dir, found by the way below
// from the open directory dir_fd (empty: dir_fd itself), st its stat as
// just taken; with_files when a file is looked up in it, not only a
// subdirectory. An errno value on failure.
int host_alias_table(const std::string& host_dir, int dir_fd, std::string_view below,
                     const struct stat& st, bool with_files,
                     std::shared_ptr<const AliasTable>& table);

// A subdirectory as its parent's listing found it, where a walk of the
// tree goes next.
struct SubdirectoryFound {
    ShortName alias{};
    std::string host_name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// What a listing makes of a directory's entries (read with their lstat
// data), wherever it was read: the entries in the fixed order with their
// aliases (after two places for "." and ".."), the directory's table of subdirectories (null when
// it has none), and those subdirectories a walk may enter (not another device's).
struct PreparedListing {
    std::vector<DirEntry> entries;
    std::shared_ptr<const AliasTable> table;
    std::vector<SubdirectoryFound> subdirectories;
};
// raw's names may be moved out.
PreparedListing prepare_listing(std::vector<RawEntry>& raw, dev_t root_dev);
// Reads the open directory with an lstat of each entry (read_raw) and
// prepares its listing, through a buffer each thread keeps for its
// listings: a tree's tens of thousands of directories do not each grow a
// vector of their own. An errno value on failure.
int read_listing(UniqueFd fd, dev_t root_dev, PreparedListing& prepared);

// A full listing: one pass over the directory (listing open to read it, st
// its stat as just taken), one lstat per entry. "." and ".." first when
// subdirectory is set. The drive's root is the first root_length bytes of
// host_dir, and root_dev its device: a directory on another one is a mount
// point and gets the system bit. Refreshes the cached alias table (its
// subdirectories) and queues the subdirectories for reading ahead
// (platform/drives/host_prefetch.h), where a walk of the tree goes next;
// subdirectories, when given, gets the same ones. An errno value on failure.
int list_host_directory(const std::string& host_dir, std::size_t root_length, UniqueFd listing,
                        const struct stat& st, dev_t root_dev, bool subdirectory,
                        std::vector<DirEntry>& entries,
                        std::vector<SubdirectoryFound>* subdirectories = nullptr);

// The attribute byte, DOS stamp and size of one host entry (lstat data).
DirEntry dir_entry_from_stat(std::string_view host_name, const struct stat& st, dev_t root_dev);

// A subdirectory's listing as list_host_directory gives it, when a worker
// read it ahead and the reading may be used (st: the directory's stat as the
// caller just took it); false, and nothing done, when not. Spares the caller
// opening the directory.
bool list_read_ahead(const std::string& host_dir, std::size_t root_length, const struct stat& st,
                     dev_t root_dev, std::vector<DirEntry>& entries,
                     std::vector<SubdirectoryFound>* subdirectories);

// Drops the cached table of the directory (its names changed).
void forget_host_directory(const std::string& host_dir);

}  // namespace talliver::dos::host
