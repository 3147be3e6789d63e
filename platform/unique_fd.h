#pragma once
// The one owner of a host file descriptor in platform/: whoever holds the
// UniqueFd closes the descriptor, on every way out of a function, exactly
// once. Moving hands it on; -1 stands for none.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace talliver {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it (to an owner outside C++,
    // such as a DIR stream).
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held and takes fd. errno stays as it was, so a
    // failure met with the descriptor open can still be read after it is
    // closed; the close's own failure goes unseen.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old < 0) return;
        const int saved = errno;
        ::close(old);
        errno = saved;
    }
    // Closes now, for a caller that must hear how the close went: 0, or the
    // errno value of the failed close.
    int close() {
        const int old = release();
        if (old < 0 || ::close(old) == 0) return 0;
        return errno;
    }

private:
    int fd_ = -1;
};

}  // namespace talliver
