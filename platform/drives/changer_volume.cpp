// Implements make_changer_volume of platform/drives/volume.h: a drive that
// holds a list of media and takes them one after another, so that a shelf of
// floppy images is taken in one sitting. Each place_medium puts the next
// medium in (the first at the first call) and after the last the drive is
// empty. A medium is served by the kind its place calls for (an image, a
// block device, a directory); the changer only hands the calls on.
#include <sys/stat.h>

#include <cstring>

#include "platform/dos/host_errors.h"
#include "platform/drives/host_drives.h"
#include "platform/drives/media_list.h"
#include "platform/drives/volume.h"

namespace talliver::dos::host {

namespace {

// The medium's file name as the host has it: the last component of its path.
std::string file_name_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(
        slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

class ChangerVolume final : public Volume {
public:
    ChangerVolume(std::string location, int drive) : location_(std::move(location)), drive_(drive) {
        media_ = list_media(location_, list_error_);
    }

    MediumInDrive place_medium() override {
        medium_done();
        inner_ = nullptr;
        absent_ = {};
        if (next_ >= media_.size()) return {"", 0, count()};
        const std::string& path = media_[next_++];
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            absent_ = host_reason(path, std::strerror(errno));
        } else {
            inner_ = make_volume(path, st, drive_);
            if (inner_) inner_->place_medium();
        }
        return {file_name_of(path), static_cast<int>(next_), count(), path};
    }

    MediumInDrive next_medium() const override {
        if (next_ >= media_.size()) return {"", 0, count()};
        return {file_name_of(media_[next_]), static_cast<int>(next_ + 1), count()};
    }

    void medium_done() override {
        if (inner_) inner_->medium_done();
    }

    int list(const DosDir& dir, std::vector<DirEntry>& entries) override {
        entries.clear();
        return inner_ ? inner_->list(dir, entries) : empty();
    }
    int check_directory(const DosDir& dir) override {
        return inner_ ? inner_->check_directory(dir) : empty();
    }
    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override {
        return inner_ ? inner_->find_entry(dir, name, attribute) : empty();
    }
    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override {
        return inner_ ? inner_->open(dir, name, mode, stream) : empty();
    }
    int rename(const DosDir& from_dir, std::string_view from_name, const DosDir& to_dir,
               std::string_view to_name) override {
        return inner_ ? inner_->rename(from_dir, from_name, to_dir, to_name) : empty();
    }
    int remove(const DosDir& dir, std::string_view name) override {
        return inner_ ? inner_->remove(dir, name) : empty();
    }
    int make_directory(const DosDir& dir, std::string_view name) override {
        return inner_ ? inner_->make_directory(dir, name) : empty();
    }
    int read_label(char raw_name[11]) override {
        return inner_ ? inner_->read_label(raw_name) : empty();
    }
    int write_label(std::string_view name11, bool create) override {
        return inner_ ? inner_->write_label(name11, create) : empty();
    }
    int free_space(DiskSpace& space) override {
        return inner_ ? inner_->free_space(space) : empty();
    }
    int open_lock(const DosDir& dir, UniqueFd& fd) override {
        return inner_ ? inner_->open_lock(dir, fd) : empty();
    }

private:
    int count() const { return static_cast<int>(media_.size()); }

    // No medium in the drive: before the first disk, after the last, or a
    // listed medium that is not there. A list that names nothing says why.
    int empty() const {
        if (!absent_.empty()) return raise_critical_error(CRIT_NOT_READY, true, drive_, absent_);
        if (media_.empty())
            return raise_critical_error(CRIT_NOT_READY, true, drive_,
                                        host_reason(location_, list_error_
                                                                   ? std::strerror(list_error_)
                                                                   : "no media found"));
        return raise_not_ready(drive_);
    }

    std::string location_;
    int drive_;
    std::vector<std::string> media_;
    int list_error_ = 0;
    std::size_t next_ = 0;  // the media placed so far
    std::shared_ptr<Volume> inner_;
    std::string absent_;  // why the medium placed last is not there
};

}  // namespace

std::shared_ptr<Volume> make_changer_volume(const std::string& location, int drive) {
    return std::make_shared<ChangerVolume>(location, drive);
}

}  // namespace talliver::dos::host
