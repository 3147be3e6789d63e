// Implements platform/drives/disk_source.h.
#include "platform/drives/disk_source.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/unique_fd.h"

namespace talliver::dos::host {

namespace {

// Opens an image file or block device read-only and serves its bytes by offset. open_disk_source
// finds the size first, then moves the descriptor into a HostSource, which holds every read to
// that size; a wrapper set through wrap_disk_sources goes around the finished source.
std::atomic<SourceWrap> g_wrap{nullptr};

class HostSource final : public fat::ImageSource {
public:
    HostSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Subtracting after the first test avoids the overflow that offset + out.size() could
        // have. With a size of 1000 and offset 900, 100 bytes pass and 101 are refused.
        if (offset > size_ || out.size() > size_ - offset) return false;
        std::size_t done = 0;
        // pread may return fewer bytes than asked, so it is repeated from where it stopped.
        while (done < out.size()) {
            ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the data ended before the size taken at opening; out may then be partly
            // filled.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::uint64_t size() const override { return size_; }

private:
    UniqueFd fd_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<fat::ImageSource> open_disk_source(const std::string& host_path, int& error) {
    UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    std::uint64_t size = 0;
    if (S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode)) {
        // An empty floppy drive or card reader opens, and then has no size
        // (or refuses to tell it).
        if (::ioctl(fd.get(), BLKGETSIZE64, &size) != 0) {
            // ENXIO becomes ENOMEDIUM, so an empty drive gives callers a single code.
            error = errno == ENOMEDIUM || errno == ENXIO ? ENOMEDIUM : errno;
            return nullptr;
        }
        if (size == 0) {
            error = ENOMEDIUM;
            return nullptr;
        }
    } else {
        error = EINVAL;
        return nullptr;
    }
    error = 0;
    std::unique_ptr<fat::ImageSource> source = std::make_unique<HostSource>(std::move(fd), size);
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    if (const SourceWrap wrap = g_wrap.load()) source = wrap(std::move(source));
    return source;
}

// False also for a regular file or when the query fails.
bool read_only_device(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    int read_only = 0;
    return ::ioctl(fd, BLKROGET, &read_only) == 0 && read_only != 0;
}

bool cd_drive(const std::string& path) {
    // Without O_NONBLOCK an empty drive refuses to open (ENOMEDIUM).
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return fd && ::ioctl(fd.get(), CDROM_GET_CAPABILITY, 0) >= 0;
}

void wrap_disk_sources(SourceWrap wrap) {
    g_wrap.store(wrap);
}

}  // namespace talliver::dos::host
