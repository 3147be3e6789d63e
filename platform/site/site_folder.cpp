#include "platform/site/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/unique_fd.h"

namespace talliver::host {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::string aside_name(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Built by appending: a chain of + trips a false overlap warning in g++ 12 at -O3.
    std::string name = folder;
    name += ASIDE_PREFIX;
    name += std::to_string(getpid());
    name += '-';
    name += std::to_string(serial++);
    return name;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

FolderLook look_at_folder(const std::string& path) {
    FolderLook look;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        look.error = errno;
        look.kind = errno == ENOENT ? FolderKind::missing : FolderKind::not_a_folder;
        return look;
    }
    if (!S_ISDIR(st.st_mode)) {
        look.kind = FolderKind::not_a_folder;
        return look;
    }
    look.kind = FolderKind::folder;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
        look.error = errno;
        return look;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        look.names.emplace_back(name);
    }
    return look;
}

int make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return error;
}

int read_file_start(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno;
    text.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd.get(), text.data() + got, limit - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return 0;
}

int write_file_aside(const std::string& path, std::string_view bytes) {
    const std::string aside = aside_name(path);
    UniqueFd fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return errno;
    int error = write_all(fd.get(), bytes);
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error == 0 && ::rename(aside.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(aside.c_str());
    return error;
}

int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace talliver::host
