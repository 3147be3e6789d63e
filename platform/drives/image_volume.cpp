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
    fat::FatVolume* volume() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            volume_.reset();
            open_status_ = fat::Status::general_failure;
            return nullptr;
        }
        if (!volume_ || !same_host_file(st, opened_)) {
            volume_ = fat::FatVolume::open_file(path_, open_status_);
            opened_ = st;
        }
        return volume_.get();
    }

    std::string path_;
    std::unique_ptr<fat::FatVolume> volume_;
    fat::Status open_status_ = fat::Status::ok;
    struct stat opened_ {};  // the image as it was when volume_ was opened
};

}  // namespace

std::shared_ptr<Volume> make_image_volume(const std::string& image_path, int drive) {
    return std::make_shared<ImageVolume>(image_path, drive);
}

}  // namespace talliver::dos::host
