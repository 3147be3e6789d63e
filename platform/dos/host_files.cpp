// Implements the files of console/dos_services.h on the host: the File
// facade with its buffer and text-mode line ends, the devices, and the name
// services (rename, remove, make directory) with the faults tests can inject
// into them.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/host_errors.h"
#include "platform/dos/host_faults.h"
#include "platform/dos/host_streams.h"
#include "platform/dos/short_names.h"
#include "platform/drives/host_drives.h"
#include "platform/printer/host_printer.h"

namespace talliver::dos {

namespace {

// Carries out DOS file calls over host streams and volumes. open_file turns a name into a device
// or volume stream and puts it in a FileHandle, whose one buffer holds pending output or input
// read ahead, depending on the mode. The methods of File work on that buffer and go to the stream
// when it is full, used up or bypassed. The name services parse a path, get its volume and hand it
// the parent and leaf. Errors met while closing come back only from close, so a writer that needs
// them must call it before the File is destroyed.
constexpr std::size_t BUFFER_SIZE = 64 * 1024;

enum class Device { none, console, printer };

// Compares the whole name, ignoring case, after dropping one trailing colon: "lpt1:" becomes
// "LPT1" and gives the printer, while "CON.TXT" matches nothing and is opened as a file.
Device device_named(std::string_view path) {
    std::string name = host::dos_upper(path);
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name == "CON") return Device::console;
    if (name == "PRN" || name == "LPT1") return Device::printer;
    return Device::none;
}

}  // namespace

struct FileHandle {
    std::unique_ptr<host::FileStream> stream;
    OpenMode mode = OpenMode::read_binary;
    int drive = host::DRIVE_C;
    std::vector<char> buffer;
    std::size_t filled = 0;  // bytes held (pending output, or input read ahead)
    std::size_t taken = 0;   // input bytes already handed out
    long base = 0;           // file position of buffer[0]
    int error = ERR_NONE;
    // A file that replaces another: called once the stream is closed, with
    // whether it is complete; puts it in place or removes it.
    std::function<int(bool complete)> finish;

    bool writing() const { return mode != OpenMode::read_binary; }

    bool fail(int e) {
        error = e;
        return false;
    }

    // The buffer counts as empty afterwards even if the write failed, so the same bytes are not
    // sent twice. Callers have to act on the false they get here.
    bool flush() {
        // With a file open for reading this does nothing, which lets length and close call it
        // without checking the mode.
        if (!writing() || filled == 0) return true;
        int e = ERR_NONE;
        const bool ok = stream->write(buffer.data(), filled, e);
        base += static_cast<long>(filled);
        filled = 0;
        return ok || fail(e);
    }

    bool put(const char* data, std::size_t count) {
        // A write of a buffer or more goes to the stream as it is, after
        // what is pending: copying it through the buffer gains nothing.
        if (count >= buffer.size() && !buffer.empty()) {
            if (!flush()) return false;
            int e = ERR_NONE;
            const bool ok = stream->write(data, count, e);
            base += static_cast<long>(count);
            return ok || fail(e);
        }
        while (count > 0) {
            if (filled == buffer.size() && !flush()) return false;
            const std::size_t n = std::min(count, buffer.size() - filled);
            std::memcpy(buffer.data() + filled, data, n);
            filled += n;
            data += n;
            count -= n;
        }
        return true;
    }
};

namespace {

// What was read before a failure is still delivered; the failure shows at the next read.
long read_failed(FileHandle& h, int error, std::size_t done) {
    h.error = error;
    return done ? static_cast<long>(done) : -1;
}

}  // namespace

File::File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&& other) noexcept {
    // Without this test, assigning a File to itself would close it. Otherwise the file held so far
    // is closed first, which writes its pending output; the result of that close is dropped, as in
    // the destructor.
    if (this != &other) {
        close();
        handle_ = std::move(other.handle_);
    }
    return *this;
}
File::~File() {
    close();
}

bool File::is_open() const {
    return handle_ != nullptr;
}

// Short reads from the stream are followed by another, so fewer than count bytes come back only at
// the end of the input or when a failure follows some data.
long File::read(void* buffer, std::size_t count) {
    if (!handle_ || handle_->writing()) {
        if (handle_) handle_->error = ERR_ACCESS_DENIED;
        return -1;
    }
    FileHandle& h = *handle_;
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (h.taken < h.filled) {
            const std::size_t n = std::min(count - done, h.filled - h.taken);
            std::memcpy(out + done, h.buffer.data() + h.taken, n);
            h.taken += n;
            done += n;
            continue;
        }
        // The buffer is used up, so base moves up to where the stream stands before the counts are
        // cleared; tell gives the same position before and after.
        h.base += static_cast<long>(h.filled);
        h.filled = h.taken = 0;
        int e = ERR_NONE;
        // Large reads go straight to the caller's buffer.
        if (count - done >= h.buffer.size()) {
            const long n = h.stream->read(out + done, count - done, e);
            if (n < 0) return read_failed(h, e, done);
            // These bytes never enter the buffer, so base itself must move, or tell and seek would
            // work from a stale position.
            h.base += n;
            done += static_cast<std::size_t>(n);
            if (n == 0) break;
            continue;
        }
        const long n = h.stream->read(h.buffer.data(), h.buffer.size(), e);
        if (n < 0) return read_failed(h, e, done);
        if (n == 0) break;
        h.filled = static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::write(const void* data, std::size_t count) {
    if (!handle_) return false;
    FileHandle& h = *handle_;
    if (!h.writing()) return h.fail(ERR_ACCESS_DENIED);
    // Counted once per call, not per flush, so the nth write fails however full the buffer is, and
    // before any of its data is stored.
    if (const int e = host::injected_fault(FaultOp::write, h.drive)) return h.fail(e);
    const char* p = static_cast<const char*>(data);
    if (h.mode == OpenMode::write_binary) return h.put(p, count);
    // Text mode: the 4 bytes of "a\nb\n" are stored as the 6 of "a\r\nb\r\n". A CR already in
    // front of the LF is not looked for, so "\r\n" is stored as "\r\r\n".
    const char* end = p + count;
    while (p < end) {
        const char* nl =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        if (!h.put(p, static_cast<std::size_t>(stop - p))) return false;
        if (!nl) break;
        if (!h.put("\r\n", 2)) return false;
        p = nl + 1;
    }
    return true;
}

bool File::seek(long offset) {
    if (!handle_) return false;
    FileHandle& h = *handle_;
    if (offset < 0) return h.fail(ERR_INVALID);
    if (h.writing()) {
        // Pending output belongs at the old position, so it has to reach the stream before the
        // stream moves.
        if (!h.flush()) return false;
    } else if (offset >= h.base && offset <= h.base + static_cast<long>(h.filled)) {
        // The target lies in the input read ahead, so the stream need not move. With base 1000 and
        // filled 200, offsets 1000 to 1200 qualify; 1200 leaves the buffer used up, and the next
        // read goes on from the stream.
        h.taken = static_cast<std::size_t>(offset - h.base);
        return true;
    }
    int e = ERR_NONE;
    if (!h.stream->seek(offset, e)) return h.fail(e);
    h.base = offset;
    h.filled = h.taken = 0;
    return true;
}

long File::read_at(long offset, void* buffer, std::size_t count) {
    if (!handle_ || handle_->writing()) {
        if (handle_) handle_->error = ERR_ACCESS_DENIED;
        return -1;
    }
    FileHandle& h = *handle_;
    if (offset < 0) return read_failed(h, ERR_INVALID, 0);
    int e = ERR_NONE;
    h.filled = h.taken = 0;
    if (!h.stream->seek(offset, e)) return read_failed(h, e, 0);
    h.base = offset;
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const long n = h.stream->read(out + done, count - done, e);
        if (n < 0) return read_failed(h, e, done);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    h.base += static_cast<long>(done);
    return static_cast<long>(done);
}

long File::tell() const {
    if (!handle_) return -1;
    const FileHandle& h = *handle_;
    return h.base + static_cast<long>(h.writing() ? h.filled : h.taken);
}

long File::length() const {
    if (!handle_) return -1;
    FileHandle& h = *handle_;
    // The stream does not know of pending output, so that goes out first to be counted.
    if (!h.flush()) return -1;
    int e = ERR_NONE;
    const long n = h.stream->length(e);
    if (n < 0) h.error = e;
    return n;
}

bool File::sync() {
    if (!handle_) return false;
    FileHandle& h = *handle_;
    if (const int e = host::injected_fault(FaultOp::sync, h.drive)) return h.fail(e);
    // Bytes still in the buffer must be handed over first, or the stream's sync would not cover
    // them.
    if (!h.flush()) return false;
    int e = ERR_NONE;
    return h.stream->sync(e) || h.fail(e);
}

int File::close() {
    if (!handle_) return ERR_NONE;
    std::unique_ptr<FileHandle> h = std::move(handle_);
    int result = h->flush() ? ERR_NONE : h->error;
    if (h->finish) {
        // Any write that failed on the way leaves a hole: the file is not
        // the one to keep. A complete one reaches the disk before it
        // replaces the old one.
        if (result == ERR_NONE) result = h->error;
        int e = ERR_NONE;
        if (result == ERR_NONE && !h->stream->sync(e)) result = e;
    }
    const int closed = h->stream->close();
    if (result == ERR_NONE) result = closed;
    if (const int e = host::injected_fault(FaultOp::close, h->drive); e && result == ERR_NONE)
        result = e;
    if (h->finish) {
        const int e = h->finish(result == ERR_NONE);
        if (result == ERR_NONE) result = e;
    }
    return result;
}

int File::error() const {
    return handle_ ? handle_->error : ERR_BAD_HANDLE;
}

// On failure the File comes back unopened, because handle_ is set only at the very end, and error
// holds the reason.
File open_file(std::string_view dos_path, OpenMode mode, int& error) {
    File file;
    error = ERR_NONE;
    auto handle = std::make_unique<FileHandle>();
    handle->mode = mode;
    const bool writing = mode != OpenMode::read_binary;
    const Device device = device_named(dos_path);
    if (device == Device::console) {
        handle->stream = host::make_console_sink();
    } else if (device == Device::printer) {
        if (!writing) {
            error = ERR_ACCESS_DENIED;
            return file;
        }
        if ((error = host::open_printer(handle->stream))) return file;
    } else {
        host::DosPath path;
        if ((error = host::parse_dos_path(dos_path, path))) return file;
        handle->drive = path.drive;
        // Comes before the volume is asked to open anything, so an injected failure neither
        // creates nor empties a file. Devices and opens for reading are not counted.
        if (writing && (error = host::injected_fault(FaultOp::open_write, path.drive))) return file;
        std::shared_ptr<host::Volume> volume;
        if ((error = host::volume_for(path, volume))) return file;
        if ((error =
                 volume->open(host::parent_of(path), host::leaf_of(path), mode, handle->stream)))
            return file;
    }
    handle->buffer.resize(BUFFER_SIZE);
    file.handle_ = std::move(handle);
    return file;
}

namespace {

// Expects a descriptor that the caller has checked. Its failures are reported for drive C, as no
// DOS path names a drive here.
std::unique_ptr<FileHandle> handle_over(UniqueFd fd, OpenMode mode) {
    auto handle = std::make_unique<FileHandle>();
    handle->mode = mode;
    handle->stream = host::make_fd_stream(std::move(fd), host::DRIVE_C);
    handle->buffer.resize(BUFFER_SIZE);
    return handle;
}

}  // namespace

File open_standard_output(OpenMode mode) {
    // A copy of the descriptor: the File closes its own, and standard output
    // stays open for whatever the program writes after it.
    UniqueFd fd(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    File file;
    // If the copy could not be made, the File is returned unopened with no error code, so callers
    // have to ask is_open.
    if (fd) file.handle_ = handle_over(std::move(fd), mode);
    return file;
}

File create_host_file(std::string_view host_path, OpenMode mode, int& error) {
    error = ERR_NONE;
    std::string path(host_path);
    // A link is followed: the file it names is the one replaced, and the
    // link stays. Only a regular file (or none yet) is replaced; a device or
    // a pipe (/dev/null, /dev/stdout) is written as it is.
    struct stat st;
    bool replace = ::stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
    if (replace)
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    const std::string temporary = path + ".talliver-new";
    UniqueFd fd;
    if (replace)
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) {
        // Where no temporary can be made (a folder that takes no new
        // files), the file is written in place, as before.
        UniqueFd direct(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!direct) {
            error = host::error_from_errno(errno, host::DRIVE_C, host::Access::write);
            return File();
        }
        File file;
        file.handle_ = handle_over(std::move(direct), mode);
        return file;
    }
    File file;
    file.handle_ = handle_over(std::move(fd), mode);
    file.handle_->finish = [path, temporary](bool complete) {
        if (complete && ::rename(temporary.c_str(), path.c_str()) == 0) return int{ERR_NONE};
        const int e =
            complete ? host::error_from_errno(errno, host::DRIVE_C, host::Access::write) : ERR_NONE;
        ::unlink(temporary.c_str());
        return e;
    };
    return file;
}

namespace {
int volume_of(std::string_view dos_path, host::DosPath& path, std::shared_ptr<host::Volume>& volume,
              std::optional<FaultOp> fault);
}  // namespace

File open_replacing(std::string_view dos_path, OpenMode mode, int& error) {
    if (device_named(dos_path) != Device::none) return open_file(dos_path, mode, error);
    // NAME.EXT -> NAME.$$$ beside it.
    const std::size_t cut = dos_path.find_last_of("\\:");
    const std::size_t name_at = cut == std::string_view::npos ? 0 : cut + 1;
    const std::size_t dot = dos_path.find('.', name_at);
    const std::string temporary =
        std::string(dos_path.substr(0, dot == std::string_view::npos ? dos_path.size() : dot)) +
        ".$$$";
    // What cannot be replaced (a directory of that name)
    // is refused at the open, as writing it in place was.
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if ((error = volume_of(dos_path, path, volume, std::nullopt))) return File();
    std::uint8_t attribute = 0;
    if (volume->find_entry(host::parent_of(path), host::leaf_of(path), attribute) == ERR_NONE &&
        (attribute & (ATTR_DIRECTORY | ATTR_VOLUME))) {
        error = ERR_ACCESS_DENIED;
        return File();
    }
    File file = open_file(temporary, mode, error);
    if (!file.is_open()) return file;
    file.handle_->finish = [target = std::string(dos_path), temporary](bool complete) {
        if (complete) {
            const int e = rename_file(temporary, target);
            if (e == ERR_NONE) return e;
            remove_file(temporary);
            return e;
        }
        remove_file(temporary);
        return int{ERR_NONE};
    };
    return file;
}

namespace {

// The path's volume, or the error of getting it; with fault, a test's
// injected fault for that call comes first, once the path names its drive.
int volume_of(std::string_view dos_path, host::DosPath& path, std::shared_ptr<host::Volume>& volume,
              std::optional<FaultOp> fault = std::nullopt) {
    if (const int e = host::parse_dos_path(dos_path, path)) return e;
    if (fault)
        if (const int e = host::injected_fault(*fault, path.drive)) return e;
    return host::volume_for(path, volume);
}

}  // namespace

int rename_file(std::string_view from, std::string_view to) {
    host::DosPath source, target;
    if (const int e = host::parse_dos_path(from, source)) return e;
    if (const int e = host::parse_dos_path(to, target)) return e;
    // Tested before the fault is counted, so a rename refused for crossing drives does not use up
    // an injected one.
    if (source.drive != target.drive || source.working_dir != target.working_dir)
        return ERR_NOT_SAME_DEVICE;
    if (const int e = host::injected_fault(FaultOp::rename, source.drive)) return e;
    std::shared_ptr<host::Volume> volume;
    if (const int e = host::volume_for(source, volume)) return e;
    return volume->rename(host::parent_of(source), host::leaf_of(source), host::parent_of(target),
                          host::leaf_of(target));
}

std::string host_path_of(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (volume_of(dos_path, path, volume)) return std::string(dos_path);
    std::string where = volume->host_path(host::parent_of(path), host::leaf_of(path));
    if (where.empty()) return std::string(dos_path);
    return shown_host_path(std::move(where));
}

std::string shown_host_path(std::string where) {
    if (where.empty()) return where;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(where, error);
    if (!error) where = absolute.lexically_normal().string();
    const char* home = std::getenv("HOME");
    const std::string_view home_dir = home ? std::string_view(home) : std::string_view();
    if (home_dir.size() > 1 && where.size() > home_dir.size() &&
        where.compare(0, home_dir.size(), home_dir) == 0 && where[home_dir.size()] == '/')
        where.replace(0, home_dir.size(), "~");
    return where;
}

MappedFile::MappedFile(MappedFile&& other) noexcept {
    *this = std::move(other);
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (mapping_) ::munmap(mapping_, mapped_);
        bytes_ = other.bytes_;
        mapping_ = other.mapping_;
        mapped_ = other.mapped_;
        copy_ = std::move(other.copy_);
        if (!mapping_) bytes_ = std::span<const unsigned char>(copy_);
        other.bytes_ = {};
        other.mapping_ = nullptr;
        other.mapped_ = 0;
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (mapping_) ::munmap(mapping_, mapped_);
}

namespace {

// The host file behind a DOS path, or empty on a drive without host files.
std::string host_file_of(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (volume_of(dos_path, path, volume)) return {};
    return volume->host_path(host::parent_of(path), host::leaf_of(path));
}

}  // namespace

MappedFile map_file(std::string_view dos_path, int& error) {
    MappedFile mapped;
    error = ERR_NONE;
    const std::string host_file = host_file_of(dos_path);
    if (!host_file.empty()) {
        // Closed on leaving this block: a mapping holds the file by itself.
        // A file that cannot be opened here is left to the read below, whose
        // open names the failure as every other open of the drive does.
        const UniqueFd fd(::open(host_file.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const auto size = static_cast<std::size_t>(st.st_size);
            void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
            if (at != MAP_FAILED) {
                mapped.mapping_ = at;
                mapped.mapped_ = size;
                mapped.bytes_ =
                    std::span<const unsigned char>(static_cast<const unsigned char*>(at), size);
            }
        }
        if (mapped.mapping_) return mapped;
    }
    // Any other drive, or a file that cannot be mapped: its bytes are read.
    File file = open_file(dos_path, OpenMode::read_binary, error);
    if (!file.is_open()) return mapped;
    const long length = file.length();
    if (length < 0) {
        error = file.error() ? file.error() : ERR_INVALID;
        return mapped;
    }
    mapped.copy_.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < mapped.copy_.size()) {
        const long n = file.read(mapped.copy_.data() + got, mapped.copy_.size() - got);
        if (n < 0) {
            error = file.error() ? file.error() : ERR_INVALID;
            mapped.copy_.clear();
            return mapped;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    mapped.copy_.resize(got);
    mapped.bytes_ = std::span<const unsigned char>(mapped.copy_);
    return mapped;
}

DetachedFile::DetachedFile(DetachedFile&& other) noexcept
    : fd_(other.fd_), drive_(other.drive_), length_(other.length_), host_error_(other.host_error_) {
    other.fd_ = -1;
}

DetachedFile& DetachedFile::operator=(DetachedFile&& other) noexcept {
    if (this != &other) {
        DetachedFile gone(std::move(*this));
        fd_ = other.fd_;
        drive_ = other.drive_;
        length_ = other.length_;
        host_error_ = other.host_error_;
        other.fd_ = -1;
    }
    return *this;
}

DetachedFile::~DetachedFile() {
    if (fd_ >= 0) ::close(fd_);
}

long DetachedFile::read(void* buffer, std::size_t count) {
    if (host_error_) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        host_error_ = errno;
        return -1;
    }
}

int DetachedFile::failure() const {
    return host_error_ ? host::error_from_errno(host_error_, drive_, host::Access::read) : ERR_NONE;
}

DetachedFile open_detached(std::string_view dos_path) {
    DetachedFile detached;
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (volume_of(dos_path, path, volume)) return detached;
    const std::string host_file = volume->host_path(host::parent_of(path), host::leaf_of(path));
    if (host_file.empty()) return detached;
    UniqueFd fd(::open(host_file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return detached;
    detached.length_ = static_cast<long>(st.st_size);
    detached.drive_ = path.drive;
    detached.fd_ = fd.release();
    return detached;
}

int remove_file(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (const int e = volume_of(dos_path, path, volume, FaultOp::remove)) return e;
    return volume->remove(host::parent_of(path), host::leaf_of(path));
}

int make_directory(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (const int e = volume_of(dos_path, path, volume, FaultOp::mkdir)) return e;
    return volume->make_directory(host::parent_of(path), host::leaf_of(path));
}

// A nonzero result from a step is an error code, so a missing entry and a drive that cannot be
// reached both give false. So do directories and volume labels.
bool file_exists(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (volume_of(dos_path, path, volume)) return false;
    std::uint8_t attribute = 0;
    if (volume->find_entry(host::parent_of(path), host::leaf_of(path), attribute)) return false;
    return (attribute & (ATTR_DIRECTORY | ATTR_VOLUME)) == 0;
}

int identify_file(std::string_view dos_path, FileIdentity& identity) {
    identity = {};
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (const int e = volume_of(dos_path, path, volume)) return e;
    const int e = volume->identify(host::parent_of(path), host::leaf_of(path), identity);
    if (e != ERR_INVALID_FUNCTION) return e;
    int error = 0;
    File file = open_file(dos_path, OpenMode::read_binary, error);
    if (!file.is_open()) return error;
    identity.size = static_cast<std::uint64_t>(file.length());
    return ERR_NONE;
}

const char* what_stands_at(std::string_view dos_path) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (volume_of(dos_path, path, volume)) return nullptr;
    return volume->what_stands(host::parent_of(path), host::leaf_of(path));
}

int find_volume_label(char drive, char raw_name[11]) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    // The volume is reached through its root path: drive 'C' becomes "C:\".
    if (const int e = volume_of(std::string(1, drive) + ":\\", path, volume)) return e;
    return volume->read_label(raw_name);
}

namespace {

int write_label(char drive, std::string_view name11, bool create) {
    host::DosPath path;
    std::shared_ptr<host::Volume> volume;
    if (const int e = volume_of(std::string(1, drive) + ":\\", path, volume)) return e;
    return volume->write_label(name11, create);
}

}  // namespace

int create_volume_label(char drive, std::string_view name11) {
    return write_label(drive, name11, true);
}
int rename_volume_label(char drive, std::string_view name11) {
    return write_label(drive, name11, false);
}

int get_disk_space(int drive, DiskSpace& space) {
    // Drives count from 1 here, while volumes count from 0: drive 3 opens volume 2, which is C. 0
    // is refused.
    if (drive < 1 || drive > host::DRIVE_COUNT) return ERR_INVALID_DRIVE;
    std::shared_ptr<host::Volume> volume;
    if (const int e = host::open_volume(drive - 1, volume)) return e;
    return volume->free_space(space);
}

}  // namespace talliver::dos
