// Implements the services of console/dos_services.h that only the commands
// use, apart from their files (host_files.cpp): drive substitutes, the media
// an argument stands for and the terminal check.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "platform/dos/host_errors.h"
#include "platform/drives/host_drives.h"
#include "platform/drives/media_list.h"

namespace talliver::dos {

int substitute_drive(char letter, std::string_view host_path) {
    const char upper = ascii_upper(letter);
    if (upper < 'A' || upper > 'Z') return ERR_INVALID_DRIVE;
    std::string path(host_path);
    struct stat st;
    if (path.empty()) return ERR_FILE_NOT_FOUND;
    if (stat(path.c_str(), &st) != 0)
        return host::error_from_errno(errno, upper - 'A', host::Access::read);
    // The drive is read later, by DOS paths that know nothing of the working
    // directory the command was given the place from.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (!absolute.empty()) path = absolute.string();
    host::set_drive_override(upper - 'A', path);
    return ERR_NONE;
}

std::vector<std::string> media_named_by(const std::string& argument, int& error) {
    error = ERR_NONE;
    if (!host::names_media_list(argument)) return {argument};
    int list_error = 0;
    std::vector<std::string> media = host::list_media(argument, list_error);
    if (list_error != 0) error = host::error_from_errno(list_error, -1, host::Access::read);
    return media;
}

bool drive_mapped(char letter) {
    const char upper = ascii_upper(letter);
    if (upper < 'A' || upper > 'Z') return false;
    return !host::drive_location(upper - 'A').empty();
}

bool standard_error_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace talliver::dos
