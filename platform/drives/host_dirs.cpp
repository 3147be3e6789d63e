// Implements platform/drives/host_dirs.h.
#include "platform/drives/host_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/dos/dos_clock.h"
#include "platform/drives/host_listing.h"
#include "platform/drives/host_prefetch.h"

namespace talliver::dos::host {

namespace {

// Enough for the directories of a large tree (most tables hold only the
// subdirectories), bounded so a huge directory cannot keep much memory.
constexpr std::size_t CACHED_TABLES = 65536;
constexpr std::size_t CACHED_ENTRIES = 262144;

// A directory's change time moves with every entry made, renamed or removed
// in it, and no one can set it back.
struct Signature {
    // Device and inode pin the directory itself, so another one put at the same path misses the
    // cache even if its times match.
    dev_t dev = 0;
    ino_t ino = 0;
    long long mtime = 0;
    long long ctime = 0;
    bool operator==(const Signature&) const = default;
};

Signature signature_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, timespec_ns(st.st_mtim), timespec_ns(st.st_ctim)};
}

struct CacheSlot {
    std::shared_ptr<const AliasTable> table;
    Signature signature;
    bool trusted = false;
    std::list<const std::string*>::iterator age;
};

class TableCache {
public:
    std::shared_ptr<const AliasTable> get(const std::string& dir, const Signature& sig) {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(dir);
        if (it == slots_.end() || !it->second.trusted || !(it->second.signature == sig))
            return nullptr;
        ages_.splice(ages_.begin(), ages_, it->second.age);
        return it->second.table;
    }
    void put(const std::string& dir, std::shared_ptr<const AliasTable> table, const Signature& sig,
             bool trusted) {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(dir);
        if (it != slots_.end()) {
            ages_.splice(ages_.begin(), ages_, it->second.age);
            entries_ += table->entries.size();
            entries_ -= it->second.table->entries.size();
            it->second.table = std::move(table);
            it->second.signature = sig;
            it->second.trusted = trusted;
            return;
        }
        entries_ += table->entries.size();
        it = slots_.emplace(dir, CacheSlot{std::move(table), sig, trusted, {}}).first;
        ages_.push_front(&it->first);
        it->second.age = ages_.begin();
        while (slots_.size() > 1 && (slots_.size() > CACHED_TABLES || entries_ > CACHED_ENTRIES)) {
            auto oldest = slots_.find(*ages_.back());
            entries_ -= oldest->second.table->entries.size();
            slots_.erase(oldest);
            ages_.pop_back();
        }
    }
    void forget(const std::string& dir) {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(dir);
        if (it == slots_.end()) return;
        entries_ -= it->second.table->entries.size();
        ages_.erase(it->second.age);
        slots_.erase(it);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, CacheSlot> slots_;
    // Most recently used first. The slots' own keys: a map's node stays
    // where it is until it is erased, so the path is not held twice.
    std::list<const std::string*> ages_;
    std::size_t entries_ = 0;
};

TableCache& cache() {
    static TableCache c;
    return c;
}

// The fixed order of a directory: its host names' bytes. Most names differ
// within their first eight bytes, which compared as one big-endian number
// order as the bytes do (a shorter name's missing bytes as zeros, below any
// byte a name holds); only names that share them are compared in full.
std::vector<std::uint32_t> host_order(const std::vector<RawEntry>& raw) {
    struct Keyed {
        std::uint64_t head;
        std::uint32_t index;
    };
    std::vector<Keyed> keyed(raw.size());
    for (std::uint32_t i = 0; i < raw.size(); ++i) {
        unsigned char bytes[8] = {};
        std::memcpy(bytes, raw[i].name.data(), std::min<std::size_t>(raw[i].name.size(), 8));
        std::uint64_t head = 0;
        for (const unsigned char b : bytes) head = head << 8 | b;
        keyed[i] = {head, i};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head != b.head) return a.head < b.head;
        return raw[a.index].name < raw[b.index].name;
    });
    std::vector<std::uint32_t> order(raw.size());
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].index;
    return order;
}

// aliases[k] belongs to raw[order[k]], not to raw[k]: with order {2, 0, 1}, aliases[0] is the
// alias of raw[2]. The views point into raw's strings.
std::vector<ShortName> aliases_in_order(const std::vector<RawEntry>& raw,
                                        const std::vector<std::uint32_t>& order) {
    std::vector<std::string_view> names;
    names.reserve(raw.size());
    for (std::uint32_t i : order) names.emplace_back(raw[i].name);
    return assign_short_names(names);
}

// directories_only keeps the subdirectories alone: all a path through the
// directory needs, and a small fraction of a full table.
std::shared_ptr<AliasTable> build_table(const std::vector<RawEntry>& raw,
                                        const std::vector<std::uint32_t>& order,
                                        const std::vector<ShortName>& aliases,
                                        bool directories_only) {
    auto table = std::make_shared<AliasTable>();
    table->directories_only = directories_only;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const RawEntry& e = raw[order[k]];
        const bool is_dir = e.type == DT_DIR;
        // The aliases were assigned among all the names, files included, and k counts the skipped
        // entries too, so a subdirectory has the same alias in either sort of table.
        if (directories_only && !is_dir) continue;
        table->entries.push_back({e.name, aliases[k], is_dir});
    }
    const std::size_t n = table->entries.size();
    table->by_alias.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) table->by_alias[i] = i;
    // This order must match the one find searches by: both compare bytes as unsigned chars, up to
    // the alias's terminating NUL.
    std::sort(
        table->by_alias.begin(), table->by_alias.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::strcmp(table->entries[a].alias.data(), table->entries[b].alias.data()) < 0;
        });
    return table;
}

void store_table(const std::string& host_dir, std::shared_ptr<const AliasTable> table,
                 const struct stat& st, long long read_at) {
    // read_at must date from before the listing began. With a change time of 1000 and a margin of
    // 100, a read at 1101 is trusted and one at 1100 is not: a further change might still get the
    // same timestamp and leave the signature equal.
    const bool trusted = timespec_ns(st.st_ctim) + RACY_MARGIN_NS < read_at;
    cache().put(host_dir, std::move(table), signature_of(st), trusted);
}

DirEntry entry_of(std::string_view host_name, const RawEntry& r, dev_t root_dev) {
    DirEntry e;
    if (S_ISDIR(r.mode)) {
        e.attribute = ATTR_DIRECTORY;
        if (r.dev != root_dev) {
            e.attribute |= ATTR_SYSTEM;
            e.boundary = true;
        }
    } else {
        e.attribute = ATTR_ARCHIVE;
        if (!S_ISREG(r.mode) && !S_ISLNK(r.mode)) e.attribute |= ATTR_SYSTEM;
        if (!S_ISLNK(r.mode) && (r.mode & 0222) == 0) e.attribute |= ATTR_READ_ONLY;
        // The catalogue keeps sizes as signed 32-bit numbers.
        e.size = r.size > static_cast<off_t>(DOS_SIZE_MAX) ? DOS_SIZE_MAX
                                                           : static_cast<std::uint32_t>(r.size);
        if (r.size > static_cast<off_t>(DOS_SIZE_MAX))
            e.whole_size = static_cast<std::uint64_t>(r.size);
    }
    if (!host_name.empty() && host_name[0] == '.') e.attribute |= ATTR_HIDDEN;
    const DosStamp s = dos_stamp_by_day(r.mtime);
    e.date = s.date;
    e.time = s.time;
    return e;
}

DirEntry dot_entry(const char* name, const struct stat& st) {
    DirEntry e;
    std::strcpy(e.name, name);
    e.attribute = ATTR_DIRECTORY;
    const DosStamp s = dos_stamp_by_day(st.st_mtim.tv_sec);
    e.date = s.date;
    e.time = s.time;
    return e;
}

}  // namespace

// A binary search through by_alias, exact and without folding case. The result points into this
// table's entries, so the caller must keep the table alive while using it.
const HostEntry* AliasTable::find(std::string_view alias) const {
    auto it = std::lower_bound(by_alias.begin(), by_alias.end(), alias,
                               [&](std::uint32_t i, std::string_view key) {
                                   return std::string_view(entries[i].alias.data()) < key;
                               });
    // lower_bound gives the first alias not below the key: "FOO" sought among "BAR" and "GAME"
    // lands on "GAME", hence the test for equality.
    if (it == by_alias.end() || std::string_view(entries[*it].alias.data()) != alias)
        return nullptr;
    return &entries[*it];
}

int host_alias_table(const std::string& host_dir, int dir_fd, std::string_view below,
                     const struct stat& st, bool with_files,
                     std::shared_ptr<const AliasTable>& table) {
    // Taken before the listing starts, so that a change made during it counts as recent in
    // store_table's test.
    const long long read_at = realtime_ns();
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    table = cache().get(host_dir, signature_of(st));
    // A full table answers both kinds of lookup. A directories-only one cannot tell a missing file
    // from one left out, so with_files reads the directory again.
    if (table && (!with_files || !table->directories_only)) return 0;
    UniqueFd fd;
    if (const int e = open_beneath(dir_fd, below, O_RDONLY | O_DIRECTORY, fd)) return e;
    // The table is filed under the directory read, should another have
    // taken its place since st was taken.
    struct stat read_st;
    if (fstat(fd.get(), &read_st) != 0) return errno;
    std::vector<RawEntry> raw;
    if (const int e = read_raw(std::move(fd), /*with_stat=*/false, raw)) return e;
    const std::vector<std::uint32_t> order = host_order(raw);
    std::shared_ptr<const AliasTable> built =
        build_table(raw, order, aliases_in_order(raw, order), /*directories_only=*/false);
    store_table(host_dir, built, read_st, read_at);
    table = std::move(built);
    return 0;
}

DirEntry dir_entry_from_stat(std::string_view host_name, const struct stat& st, dev_t root_dev) {
    check_local_zone();
    RawEntry r;
    r.mode = st.st_mode;
    r.size = st.st_size;
    r.mtime = st.st_mtim.tv_sec;
    r.dev = st.st_dev;
    return entry_of(host_name, r, root_dev);
}

PreparedListing prepare_listing(std::vector<RawEntry>& raw, dev_t root_dev) {
    check_local_zone();
    PreparedListing prepared;
    const std::vector<std::uint32_t> order = host_order(raw);
    const std::vector<ShortName> aliases = aliases_in_order(raw, order);
    // Two places first for "." and "..", which a subdirectory's listing
    // puts there, so that the entries are made where the search reads them.
    prepared.entries.reserve(raw.size() + 2);
    prepared.entries.resize(2);
    for (std::size_t k = 0; k < order.size(); ++k) {
        RawEntry& r = raw[order[k]];
        DirEntry e;
        if (r.has_stat) {
            e = entry_of(r.name, r, root_dev);
        } else {
            // Not even lstat could read it: what readdir told is all there is.
            e.attribute = r.type == DT_DIR ? ATTR_DIRECTORY : ATTR_ARCHIVE;
            if (r.name[0] == '.') e.attribute |= ATTR_HIDDEN;
            e.date = dos_stamp(0).date;
        }
        std::memcpy(e.name, aliases[k].data(), sizeof e.name);
        // The host name stands behind every alias that is not simply it.
        const bool enters = r.has_stat && S_ISDIR(r.mode) && r.dev == root_dev;
        if (enters) prepared.subdirectories.push_back({aliases[k], r.name, r.dev, r.ino});
        // The table of subdirectories below reads their names; no other.
        if (r.name != std::string_view(aliases[k].data()))
            e.long_name = r.type == DT_DIR ? r.name : std::move(r.name);
        prepared.entries.push_back(std::move(e));
    }
    // Most directories of a tree have no subdirectory: no path goes through
    // them, so their table would hold nothing a lookup needs (a file looked
    // up in one reads a full table), and a scan of a million files would
    // keep thousands of them.
    std::shared_ptr<AliasTable> table = build_table(raw, order, aliases, /*directories_only=*/true);
    if (!table->entries.empty()) prepared.table = std::move(table);
    return prepared;
}

int read_listing(UniqueFd fd, dev_t root_dev, PreparedListing& prepared) {
    // The room of a huge directory's listing is not kept.
    constexpr std::size_t KEPT_ENTRIES = 4096;
    thread_local std::vector<RawEntry> raw;
    raw.clear();
    const int e = read_raw(std::move(fd), /*with_stat=*/true, raw);
    if (e == 0) prepared = prepare_listing(raw, root_dev);
    if (raw.capacity() > KEPT_ENTRIES)
        std::vector<RawEntry>().swap(raw);
    else
        raw.clear();  // the names go now, not with the next listing
    return e;
}

namespace {

// The listing's entries as the search gives them ("." and ".." first in a
// subdirectory), its table filed, its subdirectories queued for reading ahead.
void finish_listing(const std::string& host_dir, std::size_t root_length, const struct stat& st,
                    dev_t root_dev, bool subdirectory, PreparedListing prepared, long long read_at,
                    std::vector<DirEntry>& entries,
                    std::vector<SubdirectoryFound>* subdirectories) {
    entries = std::move(prepared.entries);
    if (subdirectory) {
        // As on a FAT disk, both carry the time the subdirectory was made.
        entries[0] = dot_entry(".", st);
        entries[1] = dot_entry("..", st);
    } else {
        entries.erase(entries.begin(), entries.begin() + 2);
    }
    if (prepared.table) store_table(host_dir, std::move(prepared.table), st, read_at);
    // A walk of the tree comes to the subdirectories next: read them ahead.
    if (!prepared.subdirectories.empty()) {
        std::vector<std::string> below;
        below.reserve(prepared.subdirectories.size());
        for (const SubdirectoryFound& found : prepared.subdirectories)
            below.push_back(host_dir + "/" + found.host_name);
        read_ahead(std::move(below), root_length, root_dev);
    }
    if (subdirectories) *subdirectories = std::move(prepared.subdirectories);
}

}  // namespace

int list_host_directory(const std::string& host_dir, std::size_t root_length, UniqueFd listing,
                        const struct stat& st, dev_t root_dev, bool subdirectory,
                        std::vector<DirEntry>& entries,
                        std::vector<SubdirectoryFound>* subdirectories) {
    entries.clear();
    long long read_at = realtime_ns();
    PreparedListing prepared;
    // A walk of a disk starts at its root: what an earlier one read ahead
    // is old news, and so is the zone it was read in.
    if (!subdirectory) forget_all_read_ahead();
    check_local_zone(/*forget=*/!subdirectory);
    if (!subdirectory || !take_read_ahead(host_dir, st, prepared, read_at)) {
        if (const int e = read_listing(std::move(listing), root_dev, prepared)) return e;
    }
    finish_listing(host_dir, root_length, st, root_dev, subdirectory, std::move(prepared), read_at,
                   entries, subdirectories);
    return 0;
}

bool list_read_ahead(const std::string& host_dir, std::size_t root_length, const struct stat& st,
                     dev_t root_dev, std::vector<DirEntry>& entries,
                     std::vector<SubdirectoryFound>* subdirectories) {
    entries.clear();
    long long read_at = 0;
    PreparedListing prepared;
    if (!take_read_ahead(host_dir, st, prepared, read_at)) return false;
    check_local_zone();
    finish_listing(host_dir, root_length, st, root_dev, /*subdirectory=*/true, std::move(prepared),
                   read_at, entries, subdirectories);
    return true;
}

// The read-ahead listing goes too, since list_host_directory may take one in place of a new read.
void forget_host_directory(const std::string& host_dir) {
    cache().forget(host_dir);
    forget_read_ahead(host_dir);
}

}  // namespace talliver::dos::host
