/*
 * Sets up process-wide state for a scan test around a temporary tree: time zone, critical-error
 * hook, current directories, drive map and the two error texts. The destructor resets all of these
 * but the time zone, which stays UTC. As the state is shared, two of these objects should not be
 * alive together.
 */
#include "tests/support/scan_drive.h"

#include <cstdlib>
#include <filesystem>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"

namespace talliver::test {

ScanDrive::ScanDrive(char letter) : letter_(letter) {
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ now, as not every conversion function rereads it.
    tzset();
    dos::install_critical_error_hook(critical_error_handler);
    dos::reset_current_directories();
    dos::map_drive(letter_, tree_.path());
    critical_error_text.clear();
    open_error_text.clear();
}

ScanDrive::~ScanDrive() {
    dos::clear_drive_maps();
    dos::reset_current_directories();
    dos::install_critical_error_hook(nullptr);
    critical_error_text.clear();
    open_error_text.clear();
}

void ScanDrive::make_dir(std::string_view relative) const {
    std::filesystem::create_directories(tree_.at(relative));
}

void ScanDrive::make_file(std::string_view relative, long long size, std::time_t mtime) const {
    std::filesystem::path parent = std::filesystem::path(tree_.at(relative)).parent_path();
    std::filesystem::create_directories(parent);
    tree_.file(relative, size, mtime);
}

void ScanDrive::make_symlink(std::string_view relative, std::string_view target) const {
    tree_.link(relative, target);
}

void ScanDrive::remove(std::string_view relative) const {
    std::filesystem::remove_all(tree_.at(relative));
}

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    // struct tm counts years from 1900 and months from 0, so March 1989 is 89 and 2. timegm then
    // reads the fields as UTC whatever TZ says.
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

}  // namespace talliver::test
