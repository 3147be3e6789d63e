// Implements make_block_volume of platform/drives/volume.h: a drive mapped to
// a block device (a whole disk, a partition, a floppy drive, a card reader, a
// loop device), read as a FAT volume exactly as an image is. The medium in it
// may change at any time, so it is opened when a disk is placed in the drive
// and closed when that disk is done; between disks (and outside Add/Update)
// every use opens it afresh.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/host_errors.h"
#include "platform/drives/disk_source.h"
#include "platform/drives/fat_drive.h"

namespace talliver::dos::host {

namespace {

// True when the process is in group gid.
bool in_group(gid_t gid) {
    if (getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

// The group the user would have to join to read the device: the one that
// owns it when that group may read it and the user is not in it (disk,
// floppy, cdrom); empty when joining a group would not help.
std::string group_to_join(const std::string& device_path) {
    struct stat st {};
    if (::stat(device_path.c_str(), &st) != 0 || !(st.st_mode & S_IRGRP) || st.st_gid == 0 ||
        in_group(st.st_gid))
        return {};
    const group* g = getgrgid(st.st_gid);
    return g && g->gr_name ? std::string(g->gr_name) : std::string();
}

class BlockVolume final : public FatDrive {
public:
    BlockVolume(std::string path, int drive) : FatDrive(drive), path_(std::move(path)) {}

    MediumInDrive place_medium() override {
        held_ = open_medium();
        placed_ = true;
        return {};
    }
    void medium_done() override {
        held_ = {};
        placed_ = false;
    }

protected:
    int use(const Work& work) override {
        if (placed_) return held_.volume ? work(*held_.volume) : raise_failure(held_);
        Medium now = open_medium();
        return now.volume ? work(*now.volume) : raise_failure(now);
    }

private:
    struct Medium {
        std::unique_ptr<fat::FatVolume> volume;
        int error = 0;  // the errno of a device that could not be opened
        fat::Status status = fat::Status::ok;
    };

    Medium open_medium() const {
        Medium m;
        std::unique_ptr<fat::ImageSource> source = open_disk_source(path_, m.error);
        if (source) m.volume = fat::FatVolume::open_source(std::move(source), m.status, path_);
        return m;
    }

    int raise_failure(const Medium& m) const {
        switch (m.error) {
        case 0:
            return status_error(m.status);
        case EACCES:
        case EPERM:
            return raise_critical_error(CRIT_NOT_READY, true, drive_,
                                        device_permission_reason(path_, group_to_join(path_)));
        case EIO:
            return raise_critical_error(CRIT_READ_FAULT, true, drive_);
        default:  // no medium, a device gone (ENOMEDIUM, ENXIO, ENODEV, ENOENT)
            return raise_not_ready(drive_);
        }
    }

    std::string path_;
    bool placed_ = false;
    Medium held_;
};

}  // namespace

std::string device_permission_reason(std::string_view device_path, std::string_view group) {
    if (group.empty()) return host_reason(device_path, "permission denied");
    return host_reason(device_path, "permission denied; join group " + std::string(group));
}

std::shared_ptr<Volume> make_block_volume(const std::string& device_path, int drive) {
    return std::make_shared<BlockVolume>(device_path, drive);
}

}  // namespace talliver::dos::host
