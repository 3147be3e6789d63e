#pragma once
// The six settings, CONFIG.TLV, the command line and the paths derived from
// the settings at start-up.

#include <cstddef>
#include <string>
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

// Six or more arguments (besides the program name) give the settings; with
// fewer, false and the settings are untouched.
bool settings_from_arguments(int argc, char** argv, Settings& settings);
// False when CONFIG.TLV cannot be opened (the settings are then untouched).
bool read_config(Settings& settings);
void write_config(const Settings& settings);
// The same for a settings file of another name (a DOS path).
bool read_config_file(std::string_view dos_path, Settings& settings);
void write_config_file(std::string_view dos_path, const Settings& settings);
// Settles display, information screens, path, drive and label option, fills
// paths; returns the label option in force ('Y' or 'N').
char startup_setup(Settings& settings, RunPaths& paths);
char ask_missing_settings(Settings& settings, char working_path[64], char scan_spec[64]);
// Inventory files may live on drives A to M: a path must begin with one of
// those letters. PATH_REFUSED_TEXT tells the user so.
bool names_inventory_drive(const char* path);
extern const char* const PATH_REFUSED_TEXT;
// Why a typed inventory path cannot be taken, or an empty text when it can:
// it must begin with a letter from A to M, and a drive it names ("D:...")
// must be ready, else the text is the drive's error and how to map it. A
// path with no drive letter lies in the working folder, which is always there.
// Cut to width characters.
std::string inventory_path_refusal(const char* path, std::size_t width);
// Writes a refusal at (row, col) in error over the one shown there before,
// whose length shown holds (0 for none); an empty refusal takes it away.
void show_path_refusal(std::string_view refusal, int row, int col, std::size_t& shown);
// The working path the start-up settles from a stored inventory path when
// it asks nothing: upper-cased, without its trailing backslash (the
// start-up's and the working path's), at most 52 characters. False when the
// start-up would ask for the path again (not on drives A to M, or holding a
// byte no DOS path holds).
bool stored_working_path(const char* inventory_path, char working_path[64]);
// working path + "\FILE-INV.TLV" and + "\DISK-INV.TLV", each cut to 63 characters.
void form_inventory_paths(const char* working_path, char file_inv_path[64], char disk_inv_path[64]);

}  // namespace talliver
