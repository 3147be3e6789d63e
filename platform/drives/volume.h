#pragma once
// One drive's storage as the DOS services use it. A drive letter maps to a
// host directory, a FAT disk image, a block device holding a FAT volume, a
// CD image or a CD/DVD drive, or a list of media taken one after another (a
// disk changer); each kind implements Volume, and the services above
// (search patterns and masks, DOS paths, current directories, critical
// errors for unmapped drives) stay the same for all of them.
//
// Paths reach a volume already resolved against the drive's current
// directory: a list of upper-case components below the root, with "." and
// ".." gone. Every call returns 0 or a DOS error number; a volume raises its
// own critical errors (read fault, write protection, ...) for its drive.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_services.h"
#include "platform/unique_fd.h"

namespace talliver::dos::host {

using DosDir = std::vector<std::string>;

// The largest size the directory search gives, DOS's 31 bits; a larger file
// shows as this.
inline constexpr std::uint32_t DOS_SIZE_MAX = 2147483647u;

// One entry as the directory search gives it, with what the medium has
// beyond the DOS entry.
struct DirEntry {
    char name[13] = {};
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;        // capped at DOS_SIZE_MAX
    std::uint64_t whole_size = 0;  // the size in full; 0 when size is whole
    // The medium's own name behind the 8.3 one (VFAT, Rock Ridge, Joliet,
    // the host name behind an alias), its bytes as found; empty when none.
    std::string long_name;
    // A directory a walk of the disk must not enter: a mount point inside
    // a host tree, which is another disk.
    bool boundary = false;
};

// An open file of a volume (or a device). The File facade buffers above it
// and does the text-mode line ends; a stream moves bytes only.
class FileStream {
public:
    virtual ~FileStream() = default;
    // Bytes read, 0 at the end, -1 with error set.
    virtual long read(void* buffer, std::size_t count, int& error) = 0;
    // Writes everything or fails with error set.
    virtual bool write(const void* data, std::size_t count, int& error) = 0;
    virtual bool seek(long offset, int& error) = 0;
    virtual long length(int& error) = 0;
    virtual bool sync(int& error) = 0;
    // Releases the stream; 0 or the error of the last step.
    virtual int close() = 0;
};

// A file of a medium that is never written (a FAT file read whole, a file on
// a disc): a kind gives its bytes from the position at_ and its length;
// writes are refused, a seek only moves at_, sync and close have nothing
// to do.
class ReadOnlyStream : public FileStream {
public:
    bool write(const void*, std::size_t, int& error) override {
        error = ERR_ACCESS_DENIED;
        return false;
    }
    bool seek(long offset, int& error) override {
        if (offset < 0) {
            error = ERR_INVALID;
            return false;
        }
        at_ = static_cast<std::uint64_t>(offset);
        return true;
    }
    bool sync(int&) override { return true; }
    int close() override { return ERR_NONE; }

protected:
    std::uint64_t at_ = 0;  // the next byte a read gives
};

class Volume {
public:
    virtual ~Volume() = default;

    // Every entry of the directory but the volume label, in the volume's fixed
    // order, "." and ".." first below the root. ERR_PATH_NOT_FOUND when dir is
    // not a directory, ERR_ACCESS_DENIED when it cannot be read.
    virtual int list(const DosDir& dir, std::vector<DirEntry>& entries) = 0;
    // 0 when dir names a directory, else ERR_PATH_NOT_FOUND (or a critical error).
    virtual int check_directory(const DosDir& dir) = 0;
    // 0 when name exists in dir (found set to its attribute byte).
    virtual int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) = 0;

    virtual int open(const DosDir& dir, std::string_view name, OpenMode mode,
                     std::unique_ptr<FileStream>& stream) = 0;
    // Replaces an existing target.
    virtual int rename(const DosDir& from_dir, std::string_view from_name, const DosDir& to_dir,
                       std::string_view to_name) = 0;
    virtual int remove(const DosDir& dir, std::string_view name) = 0;
    virtual int make_directory(const DosDir& dir, std::string_view name) = 0;

    // The 11 label bytes, blank-padded; ERR_NO_MORE_FILES when there is none.
    virtual int read_label(char raw_name[11]) = 0;
    virtual int write_label(std::string_view name11, bool create) = 0;
    virtual int free_space(DiskSpace& space) = 0;

    // A descriptor of the host object whose lock stands for the directory's
    // (lock_directory of console/dos_services.h). ERR_INVALID_FUNCTION for a
    // volume that has none.
    virtual int open_lock(const DosDir& /*dir*/, UniqueFd& /*fd*/) { return ERR_INVALID_FUNCTION; }
    // The host identity of the file name in dir (identify_file of
    // console/dos_services.h). ERR_INVALID_FUNCTION for a volume whose files
    // have none; ERR_FILE_NOT_FOUND when there is no such file.
    virtual int identify(const DosDir& /*dir*/, std::string_view /*name*/,
                         FileIdentity& /*identity*/) {
        return ERR_INVALID_FUNCTION;
    }
    // what_stands_at of console/dos_services.h; null where the volume
    // cannot tell.
    virtual const char* what_stands(const DosDir& /*dir*/, std::string_view /*name*/) {
        return nullptr;
    }

    // A disk was placed in the drive, and that disk is done (place_medium
    // and medium_done of the DOS services). A kind whose medium may change
    // (a block device, a changer) takes it at place_medium; the others need
    // nothing. What place_medium returns names the medium for a changer
    // only.
    virtual MediumInDrive place_medium() { return {}; }
    // What place_medium would put in next; a changer's only.
    virtual MediumInDrive next_medium() const { return {}; }
    virtual void medium_done() {}
    // Where the host holds name in dir, as a path a user can open there
    // (the file need not exist yet: the name it would be created under).
    // Empty where no host path names it (a file inside a disk image).
    virtual std::string host_path(const DosDir& /*dir*/, std::string_view /*name*/) { return {}; }
    // The drive table has just looked at the host file the volume is mapped
    // to (st), as it does before handing the volume out for each call: a
    // volume that looks again at every call to learn whether its medium
    // changed may take this look for its next one instead.
    virtual void host_seen(const struct stat& /*st*/) {}
};

// True when the host file at a drive's location is still the one a kind
// opened (its stat then was before, its stat now is now): the same file or
// device, with the same size and times. The change time counts too: a copy
// that keeps the size and sets the old modification time (cp -p of images
// unpacked from one archive) still changes it.
inline bool same_host_file(const struct stat& now, const struct stat& before) {
    auto same_time = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_rdev == before.st_rdev && now.st_size == before.st_size &&
           same_time(now.st_mtim, before.st_mtim) && same_time(now.st_ctim, before.st_ctim);
}

// A directory drive rooted at root (the mapping as given; a link is followed
// there and nowhere below). drive: 0 = A.
std::shared_ptr<Volume> make_directory_volume(std::string root, int drive);

// A drive whose host location is a regular file: a FAT disk image, opened
// anew whenever another file stands there. A file that holds no FAT volume
// fails every use with "General failure".
std::shared_ptr<Volume> make_image_volume(const std::string& image_path, int drive);

// A drive mapped to a block device holding a FAT volume (bare or the first
// FAT partition of an MBR), opened for each disk placed in it.
std::shared_ptr<Volume> make_block_volume(const std::string& device_path, int drive);
// Why the device cannot be opened, within CRITICAL_REASON_MAX characters:
// "/dev/sdb: permission denied; join group disk" (no group: the first part).
std::string device_permission_reason(std::string_view device_path, std::string_view group);

// A disk changer: the media that location lists (platform/drives/media_list.h),
// each served by the kind its place on the host calls for, one per disk.
std::shared_ptr<Volume> make_changer_volume(const std::string& location, int drive);

}  // namespace talliver::dos::host
