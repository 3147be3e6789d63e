#include "settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "settings/config_record.h"

namespace talliver {

namespace {

// A stored path (CONFIG.TLV or the command line) is taken as DOS would take
// it: any name DOS can hold, short names with "~" and full stops included.
// Only bytes that no DOS path holds send it back to the question, so that a
// damaged CONFIG.TLV cannot put control characters into every file name.
bool can_stand_in_dos_path(unsigned char ch) {
    return ch >= 0x20 && ch != 0x7F;
}

}  // namespace

bool names_inventory_drive(const char* path) {
    return path[0] >= 'A' && path[0] <= 'M';
}

bool stored_path_usable(const char* path) {
    if (!names_inventory_drive(path)) return false;
    for (const char* p = path; *p != 0; ++p)
        if (!can_stand_in_dos_path(static_cast<unsigned char>(*p))) return false;
    return true;
}

void copy_cut(char dest[64], std::string_view text) {
    const std::size_t length = std::min(text.size(), DERIVED_LIMIT);
    std::memcpy(dest, text.data(), length);
    dest[length] = 0;
}

void drop_trailing_backslash(char* path) {
    const std::size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = 0;
}

bool settings_from_arguments(int argc, char** argv, Settings& settings) {
    if (argc < 7) return false;
    Settings given;
    given.display_mode = argv[1][0];
    given.label_option = argv[2][0];
    given.inventory_drive = argv[3][0];
    std::snprintf(given.inventory_path, sizeof given.inventory_path, "%s", argv[4]);
    given.info_screens = argv[5][0];
    given.subdir_names = argv[6][0];
    settings = given;
    return true;
}

bool read_config(Settings& settings) {
    return read_config_file(CONFIG_NAME, settings);
}
bool read_config_file(std::string_view dos_path, Settings& settings) {
    int error = 0;
    dos::File file = dos::open_file(dos_path, dos::OpenMode::read_binary, error);
    if (!file.is_open()) return false;
    ConfigRecord record{};
    std::size_t got = 0;
    while (got < record.size()) {
        const long n = file.read(record.data() + got, record.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    file.close();
    settings = decode_config(std::span<const std::uint8_t>(record.data(), got));
    return true;
}

bool stored_working_path(const char* inventory_path, char working_path[64]) {
    char path[64] = {};
    std::snprintf(path, sizeof path, "%s", inventory_path);
    for (char* p = path; *p != 0; ++p) *p = ascii_upper(*p);
    drop_trailing_backslash(path);
    path[PATH_FIELD_WIDTH] = 0;
    if (!stored_path_usable(path)) return false;
    copy_cut(working_path, path);
    drop_trailing_backslash(working_path);
    return true;
}

void form_inventory_paths(const char* working_path, char file_inv_path[64],
                          char disk_inv_path[64]) {
    // Each name is formed on its own and cut at 63 characters, so a long
    // working path never spills one into the other.
    copy_cut(file_inv_path, std::string(working_path) + "\\FILE-INV.TLV");
    copy_cut(disk_inv_path, std::string(working_path) + "\\DISK-INV.TLV");
}

RunPaths run_paths_in(std::string_view inventory_dir) {
    RunPaths paths;
    copy_cut(paths.inventory_dir, inventory_dir);
    form_inventory_paths(paths.inventory_dir, paths.file_inv_path, paths.disk_inv_path);
    return paths;
}

}  // namespace talliver
