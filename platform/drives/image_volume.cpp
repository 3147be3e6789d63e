// Implements platform/drives/volume.h for drives mapped to a FAT disk image.
// The image is only read, except that its volume label may be written: files
// on it can be read but not created, changed or removed (the drive is
// write-protected for them).
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/host_errors.h"
#include "platform/dos/short_names.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/volume.h"

namespace talliver::dos::host {

namespace {

constexpr std::uint32_t SIZE_MAX_DOS = 2147483647u;

class MemoryStream final : public FileStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    long read(void* buffer, std::size_t count, int&) override {
        std::size_t n = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }
    bool write(const void*, std::size_t, int& error) override {
        error = ERR_ACCESS_DENIED;
        return false;
    }
    bool seek(long offset, int& error) override {
        if (offset < 0) {
            error = ERR_INVALID;
            return false;
        }
        at_ = static_cast<std::size_t>(offset);
        return true;
    }
    long length(int&) override { return static_cast<long>(bytes_.size()); }
    bool sync(int&) override { return true; }
    int close() override { return ERR_NONE; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class ImageVolume final : public Volume {
public:
    ImageVolume(std::string path, int drive) : path_(std::move(path)), drive_(drive) {}

    int list(const DosDir& dir, std::vector<DirEntry>& entries) override {
        entries.clear();
        std::vector<fat::FatDirEntry> found;
        if (const int e = list_fat(dir, found)) return e;
        for (const fat::FatDirEntry& f : found) {
            DirEntry d;
            std::string name = f.name();
            name.copy(d.name, 12);
            d.attribute = f.attribute;
            d.time = f.time;
            d.date = f.date;
            d.size = std::min(f.size, SIZE_MAX_DOS);
            entries.push_back(d);
        }
        return ERR_NONE;
    }

    int check_directory(const DosDir& dir) override {
        std::vector<fat::FatDirEntry> found;
        return list_fat(dir, found);
    }

    int find_entry(const DosDir& dir, std::string_view name, std::uint8_t& attribute) override {
        fat::FatDirEntry entry{};
        if (const int e = find(dir, name, entry)) return e;
        attribute = entry.attribute;
        return ERR_NONE;
    }

    int open(const DosDir& dir, std::string_view name, OpenMode mode,
             std::unique_ptr<FileStream>& stream) override {
        if (mode != OpenMode::read_binary)
            return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
        fat::FatDirEntry entry{};
        if (const int e = find(dir, name, entry)) return e;
        if (entry.attribute & ATTR_DIRECTORY) return ERR_ACCESS_DENIED;
        std::vector<std::uint8_t> content;
        if (const int e = status_error(volume()->read_file(entry, content))) return e;
        stream = std::make_unique<MemoryStream>(std::move(content));
        return ERR_NONE;
    }

    // The image is never changed but for its label.
    int rename(const DosDir&, std::string_view, const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }
    int remove(const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }
    int make_directory(const DosDir&, std::string_view) override {
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
    }

    int read_label(char raw_name[11]) override {
        fat::FatVolume* v = volume();
        if (!v) return status_error(open_status_);
        fat::Status s = v->read_label(raw_name);
        if (s == fat::Status::not_found) return ERR_NO_MORE_FILES;
        return status_error(s);
    }

    int write_label(std::string_view name11, bool create) override {
        fat::FatVolume* v = volume();
        if (!v) return status_error(open_status_);
        fat::Status s = v->write_label(name11, /*rename=*/!create);
        if (s == fat::Status::no_room || s == fat::Status::not_found) return ERR_ACCESS_DENIED;
        return status_error(s);
    }

    int free_space(DiskSpace& space) override {
        fat::FatVolume* v = volume();
        if (!v) return status_error(open_status_);
        space.bytes_per_sector = v->bytes_per_sector();
        space.sectors_per_cluster = v->sectors_per_cluster();
        // Keep the product within 32 bits, as DOS reports a large disk.
        std::uint64_t cluster_bytes =
            std::uint64_t{space.bytes_per_sector} * space.sectors_per_cluster;
        std::uint64_t most = cluster_bytes ? 4294967295u / cluster_bytes : 0;
        space.available_clusters =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(v->free_clusters(), most));
        return ERR_NONE;
    }

private:
    // The image is opened anew when it changed on the host (another disk
    // image copied over it between two disks), else kept. The change time
    // counts too: a copy that keeps the size and sets the old modification
    // time (cp -p of images unpacked from one archive) still changes it.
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

    int status_error(fat::Status s) {
        switch (s) {
        case fat::Status::ok:
            return ERR_NONE;
        case fat::Status::not_found:
            return ERR_FILE_NOT_FOUND;
        case fat::Status::path_not_found:
            return ERR_PATH_NOT_FOUND;
        case fat::Status::no_room:
            return ERR_ACCESS_DENIED;
        case fat::Status::write_protected:
            return raise_critical_error(CRIT_WRITE_PROTECT, true, drive_);
        case fat::Status::sector_not_found:
            return raise_critical_error(CRIT_SECTOR_NOT_FOUND, true, drive_);
        case fat::Status::data_error:
            return raise_critical_error(CRIT_DATA_ERROR, true, drive_);
        case fat::Status::general_failure:
            break;
        }
        return raise_critical_error(CRIT_GENERAL_FAILURE, true, drive_);
    }

    int list_fat(const DosDir& dir, std::vector<fat::FatDirEntry>& found) {
        fat::FatVolume* v = volume();
        if (!v) return status_error(open_status_);
        return status_error(v->list(dir, found));
    }

    int find(const DosDir& dir, std::string_view name, fat::FatDirEntry& entry) {
        std::vector<fat::FatDirEntry> found;
        if (const int e = list_fat(dir, found)) return e;
        for (const fat::FatDirEntry& f : found)
            if (same_dos_name(f.name(), name)) {
                entry = f;
                return ERR_NONE;
            }
        return ERR_FILE_NOT_FOUND;
    }

    std::string path_;
    int drive_;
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
