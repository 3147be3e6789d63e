// Implements platform/dos/host_streams.h.
#include "platform/dos/host_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/host_errors.h"

namespace talliver::dos::host {

namespace {

class FdStream final : public FileStream {
public:
    FdStream(UniqueFd fd, int drive) : fd_(std::move(fd)), drive_(drive) {}
    // The result is lost here, so an owner that needs it calls close first.
    ~FdStream() override { close(); }

    long read(void* buffer, std::size_t count, int& error) override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, count);
            if (n >= 0) return static_cast<long>(n);
            if (errno == EINTR) continue;
            error = error_from_errno(errno, drive_, Access::read);
            return -1;
        }
    }
    bool write(const void* data, std::size_t count, int& error) override {
        const char* p = static_cast<const char*>(data);
        while (count > 0) {
            const ssize_t n = ::write(fd_.get(), p, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = error_from_errno(errno, drive_, Access::write);
                return false;
            }
            p += n;
            count -= static_cast<std::size_t>(n);
            unsent_ += static_cast<std::size_t>(n);
        }
        // A large file (a catalogue of a million files is tens of
        // megabytes) goes to the disk while the rest is still being made:
        // otherwise the sync that ends it waits for all of it at once.
        // Only a start: the sync still waits for what is under way.
        if (unsent_ >= WRITE_BEHIND_BYTES) {
            ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            unsent_ = 0;
        }
        return true;
    }
    bool seek(long offset, int& error) override {
        if (lseek(fd_.get(), offset, SEEK_SET) >= 0) return true;
        error = error_from_errno(errno, drive_, Access::read);
        return false;
    }
    long length(int& error) override {
        struct stat st;
        if (fstat(fd_.get(), &st) == 0) return static_cast<long>(st.st_size);
        error = error_from_errno(errno, drive_, Access::read);
        return -1;
    }
    bool sync(int& error) override {
        if (fsync(fd_.get()) == 0 || errno == EINVAL || errno == EROFS) return true;
        error = error_from_errno(errno, drive_, Access::write);
        return false;
    }
    int close() override {
        const int err = fd_.close();
        if (err != 0 && err != EINTR) return error_from_errno(err, drive_, Access::write);
        return ERR_NONE;
    }

private:
    static constexpr std::size_t WRITE_BEHIND_BYTES = std::size_t{4} << 20;
    UniqueFd fd_;
    int drive_;
    std::size_t unsent_ = 0;  // written since the disk was last asked to start
};

// Keeps no position or length of its own; File::tell still advances, because FileHandle counts the
// bytes.
class ConsoleSink final : public FileStream {
public:
    long read(void*, std::size_t, int&) override { return 0; }
    bool write(const void*, std::size_t, int&) override { return true; }
    bool seek(long, int&) override { return true; }
    long length(int&) override { return 0; }
    bool sync(int&) override { return true; }
    int close() override { return ERR_NONE; }
};

}  // namespace

std::unique_ptr<FileStream> make_fd_stream(UniqueFd fd, int drive) {
    return std::make_unique<FdStream>(std::move(fd), drive);
}

std::unique_ptr<FileStream> make_console_sink() {
    return std::make_unique<ConsoleSink>();
}

}  // namespace talliver::dos::host
