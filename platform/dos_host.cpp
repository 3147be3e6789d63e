// Placeholder host side of the DOS services; replaced by the host layer.
#include "console/dos_services.h"

namespace talliver::dos {

// Answers the DOS services with fixed results and without touching a disk: searches find nothing,
// files never open, and changes to files or labels fail with a DOS error code. The only state is
// the critical error hook and a running memory balance, which account_memory changes and
// free_memory reads.
struct SearchState {};
struct FileHandle {};

namespace {
CriticalErrorHook g_hook = nullptr;
std::int64_t g_held = 0;
}  // namespace

const char* error_text(int) { return "No such file or directory"; }
void install_critical_error_hook(CriticalErrorHook hook) { g_hook = hook; }
// The result is ERR_CRITICAL with or without a hook; installing nullptr merely drops the notice.
int raise_critical_error(int code, bool disk_error, int drive) {
    if (g_hook) g_hook(code, disk_error, drive);
    return ERR_CRITICAL;
}
int find_first(std::string_view, unsigned, FindData&) { return ERR_PATH_NOT_FOUND; }
int find_next(FindData&) { return ERR_NO_MORE_FILES; }
int get_disk_space(int, DiskSpace&) { return ERR_INVALID_DRIVE; }
DosDate get_date() { return {}; }
char current_drive() { return 'C'; }
int get_current_directory(std::string& full) {
    full = "C:\\";
    return 0;
}
// Succeeds for every path but stores nothing, so get_current_directory still gives the root of C.
int change_directory(std::string_view) { return 0; }
int find_volume_label(char, char*) { return ERR_NO_MORE_FILES; }
int create_volume_label(char, std::string_view) { return ERR_ACCESS_DENIED; }
int rename_volume_label(char, std::string_view) { return ERR_ACCESS_DENIED; }

File::File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::~File() = default;
bool File::is_open() const { return false; }
long File::read(void*, std::size_t) { return -1; }
bool File::write(const void*, std::size_t) { return false; }
bool File::seek(long) { return false; }
long File::tell() const { return 0; }
long File::length() const { return 0; }
bool File::sync() { return false; }
int File::close() { return 0; }
int File::error() const { return ERR_BAD_HANDLE; }
File open_file(std::string_view, OpenMode, int& error) {
    error = ERR_FILE_NOT_FOUND;
    return File();
}
int rename_file(std::string_view, std::string_view) { return ERR_FILE_NOT_FOUND; }
int remove_file(std::string_view) { return ERR_FILE_NOT_FOUND; }
int make_directory(std::string_view) { return ERR_PATH_NOT_FOUND; }
bool file_exists(std::string_view) { return false; }
// What is left of 2^34 bytes. The comparison comes first because a negative difference would turn
// into a huge unsigned number: with 2^34 + 1 held the result is 0, with 2^33 held it is 2^33.
std::uint64_t free_memory() {
    constexpr std::int64_t budget = std::int64_t{1} << 34;
    return g_held >= budget ? 0 : static_cast<std::uint64_t>(budget - g_held);
}
// Signed, so one call both takes memory (positive) and gives it back (negative).
void account_memory(std::int64_t delta) { g_held += delta; }
std::uint16_t equipment_word() { return 0; }

}  // namespace talliver::dos
