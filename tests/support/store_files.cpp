/*
 * Backs the C: drive of store tests with a throwaway host directory and lets the tests look at it
 * from outside. The constructor creates the directory, then maps the drive to it; the accessors
 * resolve names against root_ through the host file system, not the dos layer. Drive maps, faults
 * and message texts live outside the object, so both ends of its life reset them, and two objects
 * alive together would disturb each other.
 */
#include "tests/support/store_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "console/dos_services.h"
#include "console/messages.h"
#include "dialogs/memory_guard.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"

namespace talliver::test {

MappedDrive::MappedDrive() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("talliver-store-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
    dos::install_critical_error_hook(critical_error_handler);
    dos::clear_faults();
    // 2^34 bytes, 16 GiB; the shift needs the 64-bit operand, as it would overflow a 32-bit int.
    dos::set_memory_budget(std::uint64_t{1} << 34);
    dos::map_drive('C', root_.string());
    critical_error_text.clear();
    open_error_text.clear();
    reset_memory_guards();
}

MappedDrive::~MappedDrive() {
    dos::clear_faults();
    dos::clear_drive_maps();
    dos::reset_current_directories();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    critical_error_text.clear();
    open_error_text.clear();
}

std::vector<unsigned char> MappedDrive::bytes(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MappedDrive::write(const std::string& relative, const std::vector<unsigned char>& data) const {
    // An ofstream does not create missing directories.
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

bool MappedDrive::exists(const std::string& relative) const {
    return std::filesystem::exists(root_ / relative);
}

std::vector<std::string> MappedDrive::names(const std::string& relative) const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / relative, ignored))
        out.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace talliver::test
