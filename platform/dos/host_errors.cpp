// Implements platform/dos/host_errors.h, and the error texts and the
// critical-error hook of console/dos_services.h.
#include "platform/dos/host_errors.h"

#include <cerrno>

#include "console/printable.h"

namespace talliver::dos {

namespace {
// Shared by the whole process; while it is null, critical errors are returned but reported to
// nobody.
CriticalErrorHook g_hook = nullptr;
}  // namespace

// Gives a string literal for every code, never null, so the caller has nothing to free.
const char* error_text(int error) {
    switch (error) {
    case ERR_NONE:
        return "No error";
    case ERR_INVALID_FUNCTION:
        return "Invalid function number";
    case ERR_FILE_NOT_FOUND:
        return "No such file or directory";
    case ERR_PATH_NOT_FOUND:
        return "Path not found";
    case ERR_TOO_MANY_OPEN:
        return "Too many open files";
    case ERR_ACCESS_DENIED:
        return "Permission denied";
    case ERR_BAD_HANDLE:
        return "Bad file number";
    case ERR_NO_MEMORY:
        return "Not enough memory";
    case ERR_INVALID_DRIVE:
        return "Invalid drive specified";
    case 16:
        return "Attempt to remove current directory";
    case ERR_NOT_SAME_DEVICE:
        return "Not same device";
    // Same text as ERR_FILE_NOT_FOUND: a search that runs out reads like a missing file.
    case ERR_NO_MORE_FILES:
        return "No such file or directory";
    case ERR_LOCK_VIOLATION:
        return "Lock violation";
    case ERR_FILE_EXISTS:
        return "File exists";
    case ERR_INVALID:
        return "Invalid argument";
    case ERR_NO_SPACE:
        return "No space left on device";
    case ERR_CRITICAL:
        return "General failure";
    default:
        return "Unknown error";
    }
}

// Replaces the earlier hook; null switches the reporting off.
void install_critical_error_hook(CriticalErrorHook hook) {
    g_hook = hook;
}

// The hook runs before this returns, and the result is ERR_CRITICAL with or without one, so
// callers can return it directly as their own error.
int raise_critical_error(int code, bool disk_error, int drive, std::string_view reason) {
    if (g_hook) g_hook(code, disk_error, drive, reason.substr(0, CRITICAL_REASON_MAX));
    return ERR_CRITICAL;
}

namespace host {

// More than a lookup: write-protect, input/output and missing-medium errors also call the hook, so
// translate each failure once. drive matters only for those; the other cases ignore it.
int error_from_errno(int err, int drive, Access access) {
    switch (err) {
    case 0:
        return ERR_NONE;
    case ENOENT:
        return ERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
        return ERR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERR_TOO_MANY_OPEN;
    case EBADF:
        return ERR_BAD_HANDLE;
    case ENOMEM:
        return ERR_NO_MEMORY;
    case EEXIST:
        return ERR_FILE_EXISTS;
    case EXDEV:
        return ERR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERR_NO_SPACE;
    case EROFS:
        return raise_critical_error(CRIT_WRITE_PROTECT, true, drive);
    case EIO:
        // EIO does not tell the direction of the transfer, so access decides between a read and a
        // write fault.
        return raise_critical_error(access == Access::read ? CRIT_READ_FAULT : CRIT_WRITE_FAULT,
                                    true, drive);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return raise_not_ready(drive);
    default:
        return ERR_INVALID;
    }
}

// For callers that find the drive without a medium and have no errno to translate;
// error_from_errno ends here too.
int raise_not_ready(int drive) {
    return raise_critical_error(CRIT_NOT_READY, true, drive);
}

// why is kept whole and the path gives way: a why of 9 characters takes 11 with the ": ", and the
// path gets what is left of CRITICAL_REASON_MAX.
std::string host_reason(std::string_view host_path, std::string_view why) {
    const std::size_t used = why.size() + 2;
    // The sizes are unsigned, so a long why must be caught before subtracting, or room would wrap
    // to a huge number.
    const std::size_t room = CRITICAL_REASON_MAX > used ? CRITICAL_REASON_MAX - used : 0;
    return printable_fit(host_path, room) + ": " + std::string(why);
}

}  // namespace host
}  // namespace talliver::dos
