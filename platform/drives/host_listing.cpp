// Implements platform/drives/host_listing.h.
#include "platform/drives/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace talliver::dos::host {

DirStream::DirStream(UniqueFd fd) {
    if (!fd) return;
    dir_ = fdopendir(fd.get());
    // Released only once the stream exists: after a failed fdopendir the descriptor still belongs
    // to fd, which closes it.
    if (dir_) fd.release();  // closedir closes it now
}

DirStream::~DirStream() {
    if (dir_) closedir(dir_);
}

// The wall clock, so that the result can be compared with the change times of files.
long long realtime_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return timespec_ns(t);
}

namespace {

// The most of a way opened in one call, well inside the system's limit.
constexpr std::size_t SPAN_MAX = PATH_MAX / 2;

// The kernel refuses every link on the way itself (and any step out of
// dir_fd). Older kernels, and sandboxes that filter the call, lack it.
int openat_no_links(int dir_fd, const std::string& below, int flags) {
    // Shared by all threads. Relaxed order is enough as the flag guards no other data: a thread
    // that still sees false merely makes one more failing call.
    static std::atomic<bool> missing{false};
    if (!missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        const long fd = syscall(SYS_openat2, dir_fd, below.c_str(), &how, sizeof how);
        // Errors other than these two are the answer for this path, such as ELOOP for a link, and
        // must not lead to the slower walk below.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
        missing.store(true, std::memory_order_relaxed);
    }
    // One name at a time, each refused if it is a link.
    UniqueFd at;
    int current = dir_fd;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = below.find('/', from);
        const bool last = slash == std::string::npos;
        const std::string name = below.substr(from, last ? std::string::npos : slash - from);
        // O_DIRECTORY matters here: O_PATH with O_NOFOLLOW alone would open a link itself instead
        // of failing. For "A/B/C", A and B are opened this way and C with the caller's flags.
        const int step = last ? flags : O_PATH | O_DIRECTORY;
        const int fd = ::openat(current, name.c_str(), step | O_NOFOLLOW | O_CLOEXEC);
        if (last || fd < 0) return fd;
        // The directory before is let go only now, after the next was opened from it. dir_fd is
        // never put in at, so it stays the caller's.
        at.reset(fd);
        current = fd;
        from = slash + 1;
    }
}

}  // namespace

int open_root(const std::string& root, UniqueFd& fd, struct stat& st) {
    fd.reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (fstat(fd.get(), &st) == 0) return 0;
    fd.reset();
    return errno;
}

int open_beneath(int dir_fd, std::string_view below, int flags, UniqueFd& fd) {
    UniqueFd at;
    int current = dir_fd;
    // A way longer than the system takes goes in spans, each from the last.
    while (below.size() > SPAN_MAX) {
        // Cuts at the last slash at or before SPAN_MAX, so a span never ends inside a name.
        // Without such a slash a single name is too long, and a slash at 0 would leave an empty
        // span.
        std::size_t cut = below.rfind('/', SPAN_MAX);
        if (cut == std::string_view::npos || cut == 0) return ENAMETOOLONG;
        UniqueFd next(
            openat_no_links(current, std::string(below.substr(0, cut)), O_PATH | O_DIRECTORY));
        if (!next) return errno;
        at = std::move(next);
        current = at.get();
        // Drops the slash too, as the rest must stay a relative path.
        below.remove_prefix(cut + 1);
    }
    fd.reset(openat_no_links(current, below.empty() ? "." : std::string(below), flags));
    return fd ? 0 : errno;
}

// st holds the root's data at first and the opened directory's on success.
int open_host_path(const std::string& host_dir, std::size_t root_length, UniqueFd& fd,
                   struct stat& st) {
    UniqueFd root;
    if (const int e = open_root(host_dir.substr(0, root_length), root, st)) return e;
    std::string_view below(host_dir);
    // remove_prefix past the end is undefined, hence the min. With "/srv/c/GAMES" and a
    // root_length of 6, "/GAMES" is left, and "GAMES" once the slash is stripped.
    below.remove_prefix(std::min(root_length, below.size()));
    while (!below.empty() && below.front() == '/') below.remove_prefix(1);
    if (const int e = open_beneath(root.get(), below, O_RDONLY | O_DIRECTORY, fd)) return e;
    if (fstat(fd.get(), &st) == 0) return 0;
    fd.reset();
    return errno;
}

int open_listing(int dir_fd, UniqueFd& fd) {
    // Opening "." yields a descriptor with a read position of its own, which a duplicate would
    // share, and works from an O_PATH handle.
    fd.reset(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd ? 0 : errno;
}

// Entries are appended to raw, which is not cleared first; after a failure it keeps those read so
// far.
int read_raw(UniqueFd fd, bool with_stat, std::vector<RawEntry>& raw) {
    DirStream stream(std::move(fd));
    if (!stream.get()) return errno;
    const int dir_fd = dirfd(stream.get());
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const dirent* d = readdir(stream.get())) {
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        RawEntry e;
        e.name = name;
        e.type = d->d_type;
        // Some filesystems leave d_type unknown, so the type then takes a stat even when the
        // caller wants none.
        if (with_stat || e.type == DT_UNKNOWN) {
            struct stat st;
            // If this fails for a reason other than ENOENT, the entry is still listed, with
            // has_stat false and the type readdir gave.
            if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                e.has_stat = true;
                // Whatever is neither directory nor link, a socket or device included, becomes
                // DT_REG; mode keeps the real kind.
                e.type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                e.mode = st.st_mode;
                e.size = st.st_size;
                e.mtime = st.st_mtim.tv_sec;
                e.dev = st.st_dev;
            } else if (errno == ENOENT) {
                // The continue skips the reset at the loop's end; without this one, a vanished
                // last entry would make the whole listing fail with ENOENT.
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
