// Implements platform/drives/volume.h for drives mapped to a host directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/host_errors.h"
#include "platform/dos/host_streams.h"
#include "platform/drives/host_dirs.h"
#include "platform/drives/host_labels.h"
#include "platform/drives/volume.h"
#include "platform/unique_fd.h"

namespace talliver::dos::host {

namespace {

constexpr std::uint64_t FREE_SPACE_MAX = 4294967295u;

class DirectoryVolume final : public Volume {
    int sync_directory(const std::string& path) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return ERR_NONE;  // nothing more can be done for it here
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
        std::string path;
        if (const int e = resolve(dir, path)) return e;
        const int err = list_host_directory(path, root_dev_, !dir.empty(), entries);
        if (err == ENOENT || err == ENOTDIR) return ERR_PATH_NOT_FOUND;
        return err ? error_from_errno(err, drive_, Access::read) : ERR_NONE;
    }

    int check_directory(const DosDir& dir) override {
        std::string path;
        return resolve(dir, path);
    }

    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override {
        std::string parent;
        const HostEntry* entry = nullptr;
        std::shared_ptr<const AliasTable> table;
        if (const int e = lookup(dir, name, parent, table, entry)) return e;
        if (!entry) return ERR_FILE_NOT_FOUND;
        struct stat st;
        if (lstat((parent + "/" + entry->host_name).c_str(), &st) != 0)
            return error_from_errno(errno, drive_, Access::read);
        attribute = dir_entry_from_stat(entry->host_name, st, root_dev_).attribute;
        return ERR_NONE;
    }

    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override {
        std::string parent;
        const HostEntry* entry = nullptr;
        std::shared_ptr<const AliasTable> table;
        if (const int e = lookup(dir, name, parent, table, entry)) return e;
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
        UniqueFd fd(::open((parent + "/" + host_name).c_str(),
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
        if (!reading) forget_host_directory(parent);
        stream = make_fd_stream(std::move(fd), drive_);
        return ERR_NONE;
    }

    int rename(const DosDir& from_dir, std::string_view from_name, const DosDir& to_dir,
               std::string_view to_name) override {
        std::string from_parent, to_parent;
        const HostEntry* from = nullptr;
        const HostEntry* to = nullptr;
        std::shared_ptr<const AliasTable> from_table, to_table;
        if (const int e = lookup(from_dir, from_name, from_parent, from_table, from)) return e;
        if (!from) return ERR_FILE_NOT_FOUND;
        if (const int e = lookup(to_dir, to_name, to_parent, to_table, to)) return e;
        std::string to_host;
        if (to) {
            if (to->is_directory) return ERR_ACCESS_DENIED;
            to_host = to->host_name;
        } else if (!creation_name(to_name, to_host)) {
            return ERR_PATH_NOT_FOUND;
        }
        const std::string source = from_parent + "/" + from->host_name;
        const std::string target = to_parent + "/" + to_host;
        if (source == target) return ERR_NONE;
        const int rc = ::rename(source.c_str(), target.c_str());
        const int err = errno;
        forget_host_directory(from_parent);
        forget_host_directory(to_parent);
        if (rc != 0) return error_from_errno(err, drive_, Access::write);
        // A rename is on the disk only once its directory is: the stored
        // catalogue relies on renames surviving a power cut.
        if (const int e = sync_directory(to_parent)) return e;
        if (from_parent != to_parent) return sync_directory(from_parent);
        return ERR_NONE;
    }

    int remove(const DosDir& dir, std::string_view name) override {
        std::string parent;
        const HostEntry* entry = nullptr;
        std::shared_ptr<const AliasTable> table;
        if (const int e = lookup(dir, name, parent, table, entry)) return e;
        if (!entry) return ERR_FILE_NOT_FOUND;
        if (entry->is_directory) return ERR_ACCESS_DENIED;
        const int rc = ::unlink((parent + "/" + entry->host_name).c_str());
        const int err = errno;
        forget_host_directory(parent);
        return rc == 0 ? ERR_NONE : error_from_errno(err, drive_, Access::write);
    }

    int make_directory(const DosDir& dir, std::string_view name) override {
        std::string parent;
        const HostEntry* entry = nullptr;
        std::shared_ptr<const AliasTable> table;
        if (const int e = lookup(dir, name, parent, table, entry)) return e;
        if (entry) return ERR_FILE_EXISTS;
        std::string host_name;
        if (!creation_name(name, host_name)) return ERR_PATH_NOT_FOUND;
        const int rc = ::mkdir((parent + "/" + host_name).c_str(), 0777);
        const int err = errno;
        forget_host_directory(parent);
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
            space = {static_cast<std::uint32_t>(capped), 1, 1};
        }
        return ERR_NONE;
    }

    // The host directory itself: nothing is left behind in it, and its lock
    // goes with the process.
    int open_lock(const DosDir& dir, UniqueFd& fd) override {
        std::string path;
        if (const int e = resolve(dir, path)) return e;
        fd.reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return error_from_errno(errno, drive_, Access::read);
        return ERR_NONE;
    }

private:
    // The host path of a DOS directory, through each level's alias table.
    int resolve(const DosDir& dir, std::string& path) {
        path = root_;
        for (const std::string& component : dir) {
            std::shared_ptr<const AliasTable> table;
            if (const int e = table_of(path, /*with_files=*/false, table)) return e;
            const HostEntry* entry = table->find(component);
            if (!entry || !entry->is_directory) return ERR_PATH_NOT_FOUND;
            path += '/';
            path += entry->host_name;
        }
        if (dir.empty()) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) return raise_not_ready(drive_);
        }
        return ERR_NONE;
    }

    int table_of(const std::string& path, bool with_files,
                 std::shared_ptr<const AliasTable>& table) {
        const int err = host_alias_table(path, with_files, table);
        if (err == 0) return ERR_NONE;
        if (path == root_ && err == ENOENT) return raise_not_ready(drive_);
        if (err == ENOENT || err == ENOTDIR) return ERR_PATH_NOT_FOUND;
        return error_from_errno(err, drive_, Access::read);
    }

    // The parent's host path and the entry named there (null when none).
    int lookup(const DosDir& dir, std::string_view name, std::string& parent,
               std::shared_ptr<const AliasTable>& table, const HostEntry*& entry) {
        entry = nullptr;
        if (name.empty()) return ERR_PATH_NOT_FOUND;
        if (const int e = resolve(dir, parent)) return e;
        if (const int e = table_of(parent, /*with_files=*/true, table)) return e;
        entry = table->find(name);
        return ERR_NONE;
    }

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
