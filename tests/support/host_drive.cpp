/*
 * Gives a test a drive letter backed by a temporary directory and puts the program's global state
 * into a known condition. The constructor resets that state, picks who receives critical errors
 * and maps the letter; the destructor undoes the mapping and the hook. File helpers work on the
 * host side of the tree, while searches go through the DOS layer. Because the state is global,
 * objects with overlapping lifetimes disturb each other.
 */
#include "tests/support/host_drive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "console/dos_services.h"
#include "console/messages.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/memory_guard.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"

namespace talliver::test {

namespace {

// A plain function without an object to refer to, so it reaches the list through the static
// accessor. The reason is copied into a string because a view doesn't own its text.
void record(int code, bool disk_error, int drive, std::string_view reason) {
    HostDrive::criticals().push_back({code, disk_error, drive, std::string(reason)});
}

}  // namespace

std::vector<CriticalCall>& HostDrive::criticals() {
    // One list for the whole process, created on first use; it outlives each HostDrive and is
    // emptied when the next one is made.
    static std::vector<CriticalCall> calls;
    return calls;
}

HostDrive::HostDrive(char letter, Criticals criticals) : letter_(letter) {
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ. The destructor leaves UTC in force.
    tzset();
    // The class name is needed because the constructor's parameter hides the function.
    HostDrive::criticals().clear();
    dos::install_critical_error_hook(criticals == Criticals::recorded ? record
                                                                      : critical_error_handler);
    dos::clear_faults();
    // 2 to the power of 34 bytes, or 16 GiB.
    dos::set_memory_budget(std::uint64_t{1} << 34);
    dos::reset_current_directories();
    dos::map_drive(letter_, tree_.path());
    critical_error_text.clear();
    open_error_text.clear();
    reset_memory_guards();
    release_catalogue();
}

// Runs before the tree_ member is destroyed, so the letter is unmapped while its directory still
// exists. Clearing covers the mappings of all letters, not just this one.
HostDrive::~HostDrive() {
    release_catalogue();
    dos::clear_drive_maps();
    dos::clear_faults();
    dos::reset_current_directories();
    dos::install_critical_error_hook(nullptr);
    critical_error_text.clear();
    open_error_text.clear();
}

std::string HostDrive::dos(std::string_view path) const {
    // "INV" on drive X gives "X:\INV"; an empty path gives the root "X:\".
    return std::string(1, letter_) + ":\\" + std::string(path);
}

void HostDrive::make_dir(std::string_view relative) const {
    std::filesystem::create_directories(tree_.at(relative));
}

void HostDrive::make_file(std::string_view relative, long long size, std::time_t mtime) const {
    std::filesystem::create_directories(std::filesystem::path(tree_.at(relative)).parent_path());
    tree_.file(relative, size, mtime);
}

void HostDrive::make_symlink(std::string_view relative, std::string_view target) const {
    tree_.link(relative, target);
}

void HostDrive::remove(std::string_view relative) const {
    // A missing path is no error, and a directory goes with its contents.
    std::filesystem::remove_all(tree_.at(relative));
}

std::vector<unsigned char> HostDrive::bytes(const std::string& relative) const {
    std::ifstream in(host() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void HostDrive::write(const std::string& relative, const std::vector<unsigned char>& data) const {
    std::filesystem::create_directories((host() / relative).parent_path());
    // Replaces earlier contents; nothing of a longer file remains.
    std::ofstream out(host() / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

bool HostDrive::exists(const std::string& relative) const {
    return std::filesystem::exists(host() / relative);
}

std::vector<std::string> HostDrive::names(const std::string& relative) const {
    std::vector<std::string> out;
    std::error_code ignored;
    // With the error code a missing directory yields no entries instead of throwing, so the result
    // is empty.
    for (const auto& entry : std::filesystem::directory_iterator(host() / relative, ignored))
        out.push_back(entry.path().filename().string());
    // The host lists a directory in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> search_names(const std::string& pattern, unsigned mask) {
    std::vector<std::string> names;
    dos::FindData found;
    // A nonzero code ends the loop whether the matches ran out or the search failed, so a failed
    // search also looks empty.
    for (int rc = dos::find_first(pattern, mask, found); rc == 0; rc = dos::find_next(found))
        names.emplace_back(found.name);
    return names;
}

}  // namespace talliver::test
