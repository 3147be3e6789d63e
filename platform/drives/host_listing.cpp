// Implements platform/drives/host_listing.h.
#include "platform/drives/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace talliver::dos::host {

DirStream::DirStream(UniqueFd fd) {
    if (!fd) return;
    dir_ = fdopendir(fd.get());
    if (dir_) fd.release();  // closedir closes it now
}

DirStream::~DirStream() {
    if (dir_) closedir(dir_);
}

long long realtime_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return timespec_ns(t);
}

int open_directory(const std::string& host_dir, struct stat& st, UniqueFd& fd) {
    fd.reset(::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (fstat(fd.get(), &st) != 0) {
        const int e = errno;
        fd.reset();
        return e;
    }
    return 0;
}

int read_raw(UniqueFd fd, bool with_stat, std::vector<RawEntry>& raw) {
    DirStream stream(std::move(fd));
    if (!stream.get()) return errno;
    const int dir_fd = dirfd(stream.get());
    errno = 0;
    while (const dirent* d = readdir(stream.get())) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        RawEntry e;
        e.name = name;
        e.type = d->d_type;
        if (with_stat || e.type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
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
