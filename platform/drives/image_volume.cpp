// Implements make_image_volume of platform/drives/volume.h: a drive mapped
// to a FAT disk image file. The image is kept open while it is unchanged on
// the host and opened anew when another image was copied over it.
#include <sys/stat.h>

#include "platform/drives/fat_drive.h"

namespace talliver::dos::host {

namespace {

class ImageVolume final : public FatDrive {
public:
    ImageVolume(std::string path, int drive) : FatDrive(drive), path_(std::move(path)) {}

protected:
    int use(const Work& work) override {
        fat::FatVolume* v = volume();
        if (!v) return status_error(open_status_);
        return work(*v);
    }

private:
    // The change time counts too: a copy that keeps the size and sets the
    // old modification time (cp -p of images unpacked from one archive)
    // still changes it.
    fat::FatVolume* volume() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            volume_.reset();
            open_status_ = fat::Status::general_failure;
            return nullptr;
        }
        auto same_time = [](const struct timespec& a, const struct timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        bool same = volume_ && st.st_size == size_ && st.st_dev == dev_ && st.st_ino == ino_ &&
                    same_time(st.st_mtim, mtime_) && same_time(st.st_ctim, ctime_);
        if (!same) {
            volume_ = fat::FatVolume::open_file(path_, open_status_);
            size_ = st.st_size;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            mtime_ = st.st_mtim;
            ctime_ = st.st_ctim;
        }
        return volume_.get();
    }

    std::string path_;
    std::unique_ptr<fat::FatVolume> volume_;
    fat::Status open_status_ = fat::Status::ok;
    off_t size_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    struct timespec mtime_ {};
    struct timespec ctime_ {};
};

}  // namespace

std::shared_ptr<Volume> make_image_volume(const std::string& image_path, int drive) {
    return std::make_shared<ImageVolume>(image_path, drive);
}

}  // namespace talliver::dos::host
