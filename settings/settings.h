#pragma once
// The six settings, their file CONFIG.TLV, the command line that may give
// them, and the paths derived from them: what the full-screen program
// (shell/config.h asks for what is missing) and the commands both read.

#include <cstddef>
#include <string_view>

namespace talliver {

struct Settings {
    char display_mode = 0;         // 'C' colour, 'B' monochrome, anything else not chosen
    char label_option = 0;         // 'Y' labels may be written, 'N' never
    char inventory_drive = 0;      // drive letter; below 'A' not set
    char inventory_path[64] = {};  // at most 52 characters, e.g. "C:\DATA"
    char info_screens = 0;         // 'Y' or 'N'
    char subdir_names = 0;         // 'D' reports show subdirectory names; 'N' or 0 not
};

// Paths derived from the settings, each at most 63 characters.
struct RunPaths {
    char file_inv_path[64] = {};  // working path + "\FILE-INV.TLV"
    char disk_inv_path[64] = {};  // working path + "\DISK-INV.TLV"
    char inventory_dir[64] = {};  // the working path
    char report_dir[64] = {};     // scratch copy of the working path for report file names
    char scan_spec[64] = {};      // drive letter + ":\*.*"
};

inline constexpr std::size_t CONFIG_RECORD_SIZE = 71;
inline constexpr const char* CONFIG_NAME = "CONFIG.TLV";
inline constexpr std::size_t PATH_FIELD_WIDTH = 52;
inline constexpr std::size_t DERIVED_LIMIT = 63;

// Six or more arguments (besides the program name) give the settings; with
// fewer, false and the settings are untouched.
bool settings_from_arguments(int argc, char** argv, Settings& settings);
// False when CONFIG.TLV cannot be opened (the settings are then untouched).
bool read_config(Settings& settings);
// The same for a settings file of another name (a DOS path).
bool read_config_file(std::string_view dos_path, Settings& settings);

// Inventory files may live on drives A to M: a path must begin with one of
// those letters.
bool names_inventory_drive(const char* path);
// A stored path the start-up takes without asking: on drives A to M, and
// holding no byte a DOS path cannot hold.
bool stored_path_usable(const char* path);
// Copies at most 63 characters and the terminator.
void copy_cut(char dest[64], std::string_view text);
void drop_trailing_backslash(char* path);
// The working path the start-up settles from a stored inventory path when
// it asks nothing: upper-cased, without its trailing backslash (the
// start-up's and the working path's), at most 52 characters. False when the
// start-up would ask for the path again (not on drives A to M, or holding a
// byte no DOS path holds).
bool stored_working_path(const char* inventory_path, char working_path[64]);
// working path + "\FILE-INV.TLV" and + "\DISK-INV.TLV", each cut to 63 characters.
void form_inventory_paths(const char* working_path, char file_inv_path[64], char disk_inv_path[64]);
// The catalogue's paths of a run whose working path is inventory_dir: the
// directory itself (cut to 63 characters) and the pair's files in it.
RunPaths run_paths_in(std::string_view inventory_dir);

}  // namespace talliver
