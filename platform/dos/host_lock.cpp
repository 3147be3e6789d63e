// Implements the directory lock of console/dos_services.h with flock(2) on
// the descriptor the volume gives for the directory. flock rather than a
// record lock: it belongs to the open descriptor, so closing any other
// descriptor of the same directory cannot drop it, and the system releases
// it when the process ends, killed or not.
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "console/dos_services.h"
#include "platform/dos/dos_paths.h"
#include "platform/unique_fd.h"

namespace talliver::dos {

namespace {

// How often a waiting lock looks again: often enough that a program that
// ends is followed at once, seldom enough to cost nothing.
constexpr auto RETRY_STEP = std::chrono::milliseconds(25);

}  // namespace

struct LockHandle {
    UniqueFd fd;
};

DirectoryLock::DirectoryLock() = default;
DirectoryLock::DirectoryLock(DirectoryLock&&) noexcept = default;
DirectoryLock& DirectoryLock::operator=(DirectoryLock&&) noexcept = default;
DirectoryLock::~DirectoryLock() = default;

bool DirectoryLock::held() const {
    return handle_ != nullptr;
}

void DirectoryLock::release() {
    handle_.reset();  // the descriptor's close releases the lock
}

int lock_directory(std::string_view dos_dir, int wait_ms, DirectoryLock& lock) {
    lock.release();
    host::DosPath path;
    if (const int e = host::parse_dos_path(dos_dir, path)) return e;
    std::shared_ptr<host::Volume> volume;
    if (const int e = host::volume_for(path, volume)) return e;
    auto handle = std::make_unique<LockHandle>();
    if (const int e = volume->open_lock(host::directory_of(path), handle->fd)) return e;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(handle->fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        // A filesystem without locks (some network mounts) answers with
        // something else: no one holds the lock, it just cannot be had.
        if (errno != EWOULDBLOCK) return ERR_INVALID_FUNCTION;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return ERR_LOCK_VIOLATION;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(RETRY_STEP, deadline - now));
    }
    lock.handle_ = std::move(handle);
    return ERR_NONE;
}

}  // namespace talliver::dos
