#include "tests/support/host_drive.h"

#include <cstdlib>
#include <ctime>

#include "platform/host_testing.h"

namespace talliver::test {

namespace {

void record(int code, bool disk_error, int drive, std::string_view reason) {
    HostDrive::criticals().push_back({code, disk_error, drive, std::string(reason)});
}

}  // namespace

std::vector<CriticalCall>& HostDrive::criticals() {
    static std::vector<CriticalCall> calls;
    return calls;
}

HostDrive::HostDrive(char letter) : letter_(letter) {
    setenv("TZ", "UTC", 1);
    tzset();
    criticals().clear();
    dos::install_critical_error_hook(record);
    dos::clear_faults();
    dos::reset_current_directories();
    dos::map_drive(letter_, tree_.path());
}

HostDrive::~HostDrive() {
    dos::clear_drive_maps();
    dos::clear_faults();
    dos::reset_current_directories();
    dos::install_critical_error_hook(nullptr);
}

std::string HostDrive::dos(std::string_view path) const {
    return std::string(1, letter_) + ":\\" + std::string(path);
}

std::vector<std::string> search_names(const std::string& pattern, unsigned mask) {
    std::vector<std::string> names;
    dos::FindData found;
    for (int rc = dos::find_first(pattern, mask, found); rc == 0; rc = dos::find_next(found))
        names.emplace_back(found.name);
    return names;
}

}  // namespace talliver::test
