// Implements platform/drives/volume.h for drives mapped to a host directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/dos/host_errors.h"
#include "platform/dos/host_streams.h"
#include "platform/drives/host_dirs.h"
#include "platform/drives/host_labels.h"
#include "platform/drives/host_listing.h"
#include "platform/drives/host_prefetch.h"
#include "platform/drives/volume.h"
#include "platform/unique_fd.h"

namespace talliver::dos::host {

namespace {

constexpr std::uint64_t FREE_SPACE_MAX = 4294967295u;

class DirectoryVolume final : public Volume {
    int sync_directory(int dir_fd) {
        UniqueFd fd;
        if (open_listing(dir_fd, fd) != 0) return ERR_NONE;  // nothing more can be done here
        const int rc = ::fsync(fd.get());
        const int err = errno;
        // Some filesystems refuse fsync on a directory; the rename stands.
        if (rc != 0 && err != EINVAL && err != EROFS)
            return error_from_errno(err, drive_, Access::write);
        return ERR_NONE;
    }

public:
    DirectoryVolume(std::string root, dev_t root_dev, int drive)
        : root_(std::move(root)), root_dev_(root_dev), drive_(drive) {}

    int list(const DosDir& dir, std::vector<DirEntry>& entries) override {
        Place place;
        const std::string key = walk_key(dir);
        std::vector<SubdirectoryFound> subdirectories;
        switch (found_below(key, place, entries, subdirectories)) {
        case Found::listed:
            remember_below(key, place.path, /*root=*/false, subdirectories);
            return ERR_NONE;
        case Found::opened:
            break;
        case Found::not_found:
            if (const int e = resolve(dir, place, O_RDONLY | O_DIRECTORY)) return e;
            break;
        }
        const int err = list_host_directory(place.path, root_.size(), std::move(place.fd), place.st,
                                            root_dev_, !dir.empty(), entries, &subdirectories);
        if (err == ENOENT || err == ENOTDIR) return ERR_PATH_NOT_FOUND;
        if (err) return error_from_errno(err, drive_, Access::read);
        remember_below(key, place.path, dir.empty(), subdirectories);
        return ERR_NONE;
    }

    int check_directory(const DosDir& dir) override {
        Place place;
        return resolve(dir, place);
    }

    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override {
        Place place;
        if (const int e = lookup(dir, name, place)) return e;
        if (!place.entry) return ERR_FILE_NOT_FOUND;
        const HostEntry* entry = place.entry;
        struct stat st;
        if (fstatat(place.fd.get(), entry->host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return error_from_errno(errno, drive_, Access::read);
        attribute = dir_entry_from_stat(entry->host_name, st, root_dev_).attribute;
        return ERR_NONE;
    }

    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override {
        Place place;
        if (const int e = lookup(dir, name, place)) return e;
        const HostEntry* entry = place.entry;
        if (entry && entry->is_directory) return ERR_ACCESS_DENIED;
        const bool reading = mode == OpenMode::read_binary;
        if (reading && !entry) return ERR_FILE_NOT_FOUND;
        std::string host_name;
        if (entry) {
            host_name = entry->host_name;
        } else if (!creation_name(name, host_name)) {
            return ERR_PATH_NOT_FOUND;
        }
        // Links are files as the search shows them, never a way out of the drive.
        // Without O_NONBLOCK a fifo under a file's name would hold the open for ever.
        const int flags = reading ? O_RDONLY : O_WRONLY | O_CREAT;
        UniqueFd fd(::openat(place.fd.get(), host_name.c_str(),
                             flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
        const Access access = reading ? Access::read : Access::write;
        // ENXIO here is a fifo no one reads, not a missing disk.
        if (!fd)
            return errno == ENXIO ? ERR_ACCESS_DENIED : error_from_errno(errno, drive_, access);
        struct stat st;
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ERR_ACCESS_DENIED;
        if (!reading && ftruncate(fd.get(), 0) != 0) return error_from_errno(errno, drive_, access);
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        // A file written changes what the directory's listing says of it.
        if (!reading) forget_host_directory(place.path);
        stream = make_fd_stream(std::move(fd), drive_);
        return ERR_NONE;
    }

    std::string host_path(const DosDir& dir, std::string_view name) override {
        Place place;
        if (lookup(dir, name, place)) return {};
        std::string host_name;
        if (place.entry)
            host_name = place.entry->host_name;
        else if (!creation_name(name, host_name))
            return {};
        return place.path + '/' + host_name;
    }

    int rename(const DosDir& from_dir, std::string_view from_name, const DosDir& to_dir,
               std::string_view to_name) override {
        Place source, target;
        if (const int e = lookup(from_dir, from_name, source)) return e;
        const HostEntry* from = source.entry;
        if (!from) return ERR_FILE_NOT_FOUND;
        if (const int e = lookup(to_dir, to_name, target)) return e;
        const HostEntry* to = target.entry;
        std::string to_host;
        if (to) {
            if (to->is_directory) return ERR_ACCESS_DENIED;
            to_host = to->host_name;
        } else if (!creation_name(to_name, to_host)) {
            return ERR_PATH_NOT_FOUND;
        }
        const bool same_directory = source.path == target.path;
        if (same_directory && from->host_name == to_host) return ERR_NONE;
        const int rc =
            ::renameat(source.fd.get(), from->host_name.c_str(), target.fd.get(), to_host.c_str());
        const int err = errno;
        forget_host_directory(source.path);
        forget_host_directory(target.path);
        if (rc != 0) return error_from_errno(err, drive_, Access::write);
        // A rename is on the disk only once its directory is: the stored
        // catalogue relies on renames surviving a power cut.
        if (const int e = sync_directory(target.fd.get())) return e;
        if (!same_directory) return sync_directory(source.fd.get());
        return ERR_NONE;
    }

    int remove(const DosDir& dir, std::string_view name) override {
        Place place;
        if (const int e = lookup(dir, name, place)) return e;
        const HostEntry* entry = place.entry;
        if (!entry) return ERR_FILE_NOT_FOUND;
        if (entry->is_directory) return ERR_ACCESS_DENIED;
        const int rc = ::unlinkat(place.fd.get(), entry->host_name.c_str(), 0);
        const int err = errno;
        forget_host_directory(place.path);
        return rc == 0 ? ERR_NONE : error_from_errno(err, drive_, Access::write);
    }

    int make_directory(const DosDir& dir, std::string_view name) override {
        Place place;
        if (const int e = lookup(dir, name, place)) return e;
        if (place.entry) return ERR_FILE_EXISTS;
        std::string host_name;
        if (!creation_name(name, host_name)) return ERR_PATH_NOT_FOUND;
        const int rc = ::mkdirat(place.fd.get(), host_name.c_str(), 0777);
        const int err = errno;
        forget_host_directory(place.path);
        return rc == 0 ? ERR_NONE : error_from_errno(err, drive_, Access::write);
    }

    int read_label(char raw_name[11]) override {
        const std::string label = mount_label(root_);
        if (label.empty()) return ERR_NO_MORE_FILES;
        std::memcpy(raw_name, label_bytes(label).data(), 11);
        return ERR_NONE;
    }

    // The host's filesystem label is not the program's to change.
    int write_label(std::string_view, bool) override {
        return raise_critical_error(CRIT_UNKNOWN_COMMAND, true, drive_);
    }

    int free_space(DiskSpace& space) override {
        struct statvfs vfs;
        if (statvfs(root_.c_str(), &vfs) != 0) return error_from_errno(errno, drive_, Access::read);
        const unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) *
                                        static_cast<unsigned __int128>(vfs.f_frsize);
        if (bytes <= FREE_SPACE_MAX && vfs.f_frsize % 512 == 0 && vfs.f_frsize > 0) {
            space = {static_cast<std::uint32_t>(vfs.f_bavail),
                     static_cast<std::uint32_t>(vfs.f_frsize / 512), 512};
        } else {
            // The callers multiply the three in 32 bits: the cap must come out whole.
            const std::uint64_t capped =
                bytes > FREE_SPACE_MAX ? FREE_SPACE_MAX : static_cast<std::uint64_t>(bytes);
            space = {static_cast<std::uint32_t>(capped), 1, 1,
                     bytes > FREE_SPACE_MAX ? static_cast<std::uint64_t>(bytes) : 0};
        }
        return ERR_NONE;
    }

    // The host directory itself: nothing is left behind in it, and its lock
    // goes with the process.
    int open_lock(const DosDir& dir, UniqueFd& fd) override {
        Place place;
        if (const int e = resolve(dir, place, O_RDONLY | O_DIRECTORY)) return e;
        fd = std::move(place.fd);
        return ERR_NONE;
    }

    int identify(const DosDir& dir, std::string_view name, FileIdentity& identity) override {
        Place place;
        if (const int e = lookup(dir, name, place)) return e;
        if (!place.entry || place.entry->is_directory) return ERR_FILE_NOT_FOUND;
        struct stat st;
        if (fstatat(place.fd.get(), place.entry->host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? ERR_FILE_NOT_FOUND : host_error(errno);
        if (!S_ISREG(st.st_mode)) return ERR_FILE_NOT_FOUND;
        identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::uint64_t>(st.st_size), timespec_ns(st.st_mtim),
                    timespec_ns(st.st_ctim)};
        return ERR_NONE;
    }

    const char* what_stands(const DosDir& dir, std::string_view name) override {
        Place place;
        if (lookup(dir, name, place) != ERR_NONE || !place.entry) return nullptr;
        struct stat st;
        if (fstatat(place.fd.get(), place.entry->host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return nullptr;
        if (S_ISDIR(st.st_mode)) return "a directory";
        if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
        if (S_ISLNK(st.st_mode)) return "a symbolic link (a file is not opened through one)";
        if (S_ISSOCK(st.st_mode)) return "a socket";
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
        return nullptr;
    }

private:
    // A directory reached from the drive's root, and the entry named in it
    // (null when none).
    struct Place {
        std::string path;  // the key of its cached tables
        UniqueFd fd;       // its handle
        struct stat st {};
        std::shared_ptr<const AliasTable> table;
        const HostEntry* entry = nullptr;
    };

    // The host path of a DOS directory and its handle, found level by level
    // through each level's alias table. Each level is looked at relative to
    // an open directory above it (the root, and a new one every couple of
    // thousand bytes of path), so depth is no limit and two descriptors at
    // most are open; the one open of the way at the end follows no link and
    // gives the place's fd, a handle or (open_flags) a descriptor to read.
    int resolve(const DosDir& dir, Place& place, int open_flags = O_PATH | O_DIRECTORY) {
        place.path = root_;
        UniqueFd anchor;
        if (const int err = open_root(root_, anchor, place.st))
            return err == ENOENT ? raise_not_ready(drive_) : host_error(err);
        std::string below;  // the way from the anchor to the level reached
        for (const std::string& component : dir) {
            std::shared_ptr<const AliasTable> table;
            const int err = host_alias_table(place.path, anchor.get(), below, place.st,
                                             /*with_files=*/false, table);
            if (err) return host_error(err);
            const HostEntry* entry = table->find(component);
            if (!entry) {
                // A link is no directory of the tree, and a table of the
                // directories alone leaves it out; a path may still name it.
                const int e = host_alias_table(place.path, anchor.get(), below, place.st,
                                               /*with_files=*/true, table);
                if (e) return host_error(e);
                entry = table->find(component);
            }
            if (!entry) return ERR_PATH_NOT_FOUND;
            if (!entry->is_directory) {
                // A link to a directory that the user's own path names (an
                // inventory directory, a drive's path) is followed, wherever
                // it leads; a scan records links without following them, as
                // it never names one in a path.
                std::string way = below.empty() ? entry->host_name : below + '/' + entry->host_name;
                struct stat target;
                if (fstatat(anchor.get(), way.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode))
                    return ERR_PATH_NOT_FOUND;
                UniqueFd next(
                    ::openat(anchor.get(), way.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!next) return host_error(errno);
                anchor = std::move(next);
                below.clear();
                place.path += '/';
                place.path += entry->host_name;
                if (fstat(anchor.get(), &place.st) != 0) return host_error(errno);
                continue;
            }
            if (below.size() + entry->host_name.size() >= ANCHOR_SPAN) {
                UniqueFd next;
                if (const int e = open_beneath(anchor.get(), below, O_PATH | O_DIRECTORY, next))
                    return host_error(e);
                anchor = std::move(next);
                below.clear();
            }
            if (!below.empty()) below += '/';
            below += entry->host_name;
            place.path += '/';
            place.path += entry->host_name;
            if (fstatat(anchor.get(), below.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) != 0)
                return host_error(errno);
            if (!S_ISDIR(place.st.st_mode)) return ERR_PATH_NOT_FOUND;
        }
        if (const int e = open_beneath(anchor.get(), below, open_flags, place.fd))
            return host_error(e);
        // What was opened is what counts, should the way have changed since.
        if (fstat(place.fd.get(), &place.st) != 0) return host_error(errno);
        return ERR_NONE;
    }

    int host_error(int err) {
        // Gone or replaced (by a file, by a link) since its parent was read.
        if (err == ENOENT || err == ENOTDIR || err == ELOOP) return ERR_PATH_NOT_FOUND;
        return error_from_errno(err, drive_, Access::read);
    }

    int lookup(const DosDir& dir, std::string_view name, Place& place) {
        place.entry = nullptr;
        if (name.empty()) return ERR_PATH_NOT_FOUND;
        if (const int e = resolve(dir, place)) return e;
        const int err = host_alias_table(place.path, place.fd.get(), {}, place.st,
                                         /*with_files=*/true, place.table);
        if (err) return host_error(err);
        place.entry = place.table->find(name);
        return ERR_NONE;
    }

    // A level's path from its anchor stays well inside the system's limit.
    static constexpr std::size_t ANCHOR_SPAN = 2048;

    // A walk of the tree lists each subdirectory of a directory it listed.
    // Each one found is remembered by its DOS path, with its host path
    // below the root and its identity, so that its listing takes one stat
    // (when a worker read it ahead) or one open, instead of resolving the
    // path level by level again (a stat per level, of paths that grow with
    // the depth). It is used once, and only when what that call finds is
    // the directory the parent's listing saw: anything else (renamed,
    // replaced, a link put in its way) takes the resolve's way, as before.
    struct FoundBelow {
        std::string below;  // host names from the root, "/" between them
        dev_t dev = 0;
        ino_t ino = 0;
    };
    // Enough for the widest level of a large tree waiting to be listed,
    // bounded should a walk never come for them.
    static constexpr std::size_t FOUND_BELOW_MAX = 65536;

    static std::string walk_key(const DosDir& dir) {
        std::string key;
        for (const std::string& component : dir) {
            key += '\\';
            key += component;
        }
        return key;
    }

    enum class Found { not_found, listed, opened };

    // listed: entries and subdirectories are its listing, read ahead;
    // opened: place is the directory, open to be read.
    Found found_below(const std::string& key, Place& place, std::vector<DirEntry>& entries,
                      std::vector<SubdirectoryFound>& subdirectories) {
        FoundBelow found;
        {
            std::lock_guard lock(found_mutex_);
            auto it = found_below_.find(key);
            if (it == found_below_.end()) return Found::not_found;
            found = std::move(it->second);
            found_below_.erase(it);
        }
        UniqueFd root;
        if (open_root(root_, root) != 0) return Found::not_found;
        place.path = root_ + '/' + found.below;
        const auto same = [&] {
            return S_ISDIR(place.st.st_mode) && place.st.st_dev == found.dev &&
                   place.st.st_ino == found.ino;
        };
        // A reading ahead needs only the directory's stat to be checked
        // against; it was read through a way that no link is on.
        if (reading_ahead() &&
            fstatat(root.get(), found.below.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) == 0 &&
            same() &&
            list_read_ahead(place.path, root_.size(), place.st, root_dev_, entries,
                            &subdirectories))
            return Found::listed;
        if (open_beneath(root.get(), found.below, O_RDONLY | O_DIRECTORY, place.fd) != 0 ||
            fstat(place.fd.get(), &place.st) != 0 || !same()) {
            place.fd.reset();
            return Found::not_found;
        }
        return Found::opened;
    }

    void remember_below(const std::string& key, const std::string& host_dir, bool root,
                        const std::vector<SubdirectoryFound>& subdirectories) {
        std::lock_guard lock(found_mutex_);
        // A walk of a disk starts at its root: what an earlier one found is old news.
        if (root) found_below_.clear();
        const std::string below =
            host_dir.size() > root_.size() ? host_dir.substr(root_.size() + 1) + '/' : "";
        for (const SubdirectoryFound& s : subdirectories) {
            if (found_below_.size() >= FOUND_BELOW_MAX) break;
            found_below_[key + '\\' + s.alias.data()] = {below + s.host_name, s.dev, s.ino};
        }
    }

    std::mutex found_mutex_;
    std::unordered_map<std::string, FoundBelow> found_below_;

    std::string root_;
    dev_t root_dev_;  // a directory on another device is a mount point
    int drive_;
};

}  // namespace

std::shared_ptr<Volume> make_directory_volume(std::string root, int drive) {
    struct stat st;
    const dev_t dev = stat(root.c_str(), &st) == 0 ? st.st_dev : 0;
    return std::make_shared<DirectoryVolume>(std::move(root), dev, drive);
}

}  // namespace talliver::dos::host
