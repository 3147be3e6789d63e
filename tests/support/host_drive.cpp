#include "tests/support/host_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "console/dos_services.h"
#include "console/messages.h"
#include "shell/critical_error.h"

namespace talliver::test {

namespace {

void set_mtime(const std::string& path, std::time_t mtime) {
    if (mtime == 0) return;
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

std::string variable_for(char letter) { return std::string("TALLIVER_DRIVE_") + letter; }

}  // namespace

HostDrive::HostDrive(char letter) : letter_(letter) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string templ = (std::filesystem::temp_directory_path() / "talliver-drive-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    root_ = templ;
    setenv(variable_for(letter).c_str(), root_.c_str(), 1);
    dos::install_critical_error_hook(critical_error_handler);
    critical_error_text.clear();
    open_error_text.clear();
}

HostDrive::~HostDrive() {
    unsetenv(variable_for(letter_).c_str());
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    critical_error_text.clear();
    open_error_text.clear();
}

std::string HostDrive::host_path(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

void HostDrive::make_dir(std::string_view relative, std::time_t mtime) {
    std::string path = host_path(relative);
    std::filesystem::create_directories(path);
    set_mtime(path, mtime);
}

void HostDrive::make_file(std::string_view relative, long size, std::time_t mtime) {
    std::string path = host_path(relative);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("open " + path);
    if (ftruncate(fd, size) != 0) {
        close(fd);
        throw std::runtime_error("ftruncate " + path);
    }
    close(fd);
    set_mtime(path, mtime);
}

void HostDrive::make_symlink(std::string_view relative, std::string_view target) {
    std::string path = host_path(relative);
    if (symlink(std::string(target).c_str(), path.c_str()) != 0)
        throw std::runtime_error("symlink " + path);
}

void HostDrive::remove(std::string_view relative) { std::filesystem::remove_all(host_path(relative)); }

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

}  // namespace talliver::test
