#pragma once
// One pass over a host directory: its names, and with them the lstat data
// the directory search needs. Safe to call from any thread.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace talliver::dos::host {

struct RawEntry {
    std::string name;
    unsigned char type = 0;  // DT_DIR, DT_LNK, DT_REG (or what readdir said)
    bool has_stat = false;
    mode_t mode = 0;
    off_t size = 0;
    std::time_t mtime = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Directory timestamps advance in clock ticks of up to 10 ms; a listing read
// within this margin of the directory's last change might miss a change that
// follows in the same tick, so it is not trusted later.
inline constexpr long long RACY_MARGIN_NS = 50'000'000;

inline long long timespec_ns(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
long long realtime_ns();

// Host directories are opened relative to an open directory above them,
// never by a whole host path: a tree may be of any depth (its host paths
// longer than the system takes), and no link below the drive's root is
// followed, however the tree changes meanwhile. Handles (O_PATH) serve for
// a directory's stat, the *at calls on its entries and open_listing; they
// are never read themselves. Each returns 0 or an errno value.

// A handle to the drive's root, a link followed as the mapping names it;
// with its stat, or without where only the way below it matters.
int open_root(const std::string& root, UniqueFd& fd, struct stat& st);
int open_root(const std::string& root, UniqueFd& fd);
// The directory below the open directory dir_fd by the path below ("/"
// between host names, any length; empty for dir_fd itself), with flags
// (O_PATH or O_RDONLY, and O_DIRECTORY). A link anywhere on the way is
// refused (ELOOP or ENOTDIR).
int open_beneath(int dir_fd, std::string_view below, int flags, UniqueFd& fd);
// The directory host_dir for reading, whose first root_length bytes are the
// drive's root and whose rest is the way below it.
int open_host_path(const std::string& host_dir, std::size_t root_length, UniqueFd& fd,
                   struct stat& st);
// A descriptor that reads the entries of the directory dir_fd stands for.
int open_listing(int dir_fd, UniqueFd& fd);

// Reads every entry but "." and ".." from the open directory (a descriptor
// opened for reading, at its start) in one pass of getdents64. with_stat adds
// an lstat of each entry, relative to the open directory so the path is not
// walked again for every name. An errno value on failure.
int read_raw(UniqueFd fd, bool with_stat, std::vector<RawEntry>& raw);

// A directory stream over an open directory, which it takes over; get() is
// null when the stream could not be made (errno tells why).
class DirStream {
public:
    explicit DirStream(UniqueFd fd);
    ~DirStream();
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_ = nullptr;
};

}  // namespace talliver::dos::host
