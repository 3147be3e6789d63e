// Implements platform/drives/host_listing.h.
#include "platform/drives/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace talliver::dos::host {

namespace {

class DirStream {
public:
    explicit DirStream(int fd) : dir_(fdopendir(fd)) {
        if (!dir_) ::close(fd);
    }
    ~DirStream() {
        if (dir_) closedir(dir_);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

}  // namespace

long long realtime_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return timespec_ns(t);
}

int open_directory(const std::string& host_dir, struct stat& st, int& fd) {
    fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    return 0;
}

int read_raw(int fd, bool with_stat, std::vector<RawEntry>& raw) {
    DirStream stream(fd);
    if (!stream.get()) return errno;
    errno = 0;
    while (const dirent* d = readdir(stream.get())) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        RawEntry e;
        e.name = name;
        e.type = d->d_type;
        if (with_stat || e.type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                e.has_stat = true;
                e.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                e.mode = st.st_mode;
                e.size = st.st_size;
                e.mtime = st.st_mtim.tv_sec;
                e.dev = st.st_dev;
            } else if (errno == ENOENT) {
                errno = 0;
                continue;  // gone since readdir
            }
        }
        raw.push_back(std::move(e));
        errno = 0;
    }
    return errno;
}

}  // namespace talliver::dos::host
