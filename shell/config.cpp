#include "shell/config.h"

#include <cstdio>
#include <cstring>

namespace talliver {

// Placeholder until the configuration lands: settings stay as given.
bool settings_from_arguments(int argc, char** argv, Settings& settings) {
    if (argc < 7) return false;
    settings.display_mode = argv[1][0];
    settings.label_option = argv[2][0];
    settings.inventory_drive = argv[3][0];
    std::strncpy(settings.inventory_path, argv[4], sizeof settings.inventory_path - 1);
    settings.info_screens = argv[5][0];
    settings.subdir_names = argv[6][0];
    return true;
}

bool read_config(Settings&) { return false; }
void write_config(const Settings&) {}

char startup_setup(Settings& settings, RunPaths& paths) {
    if (settings.inventory_drive < 'A') settings.inventory_drive = 'A';
    if (settings.inventory_path[0] == 0) std::strcpy(settings.inventory_path, "C:");
    std::strcpy(paths.inventory_dir, settings.inventory_path);
    std::strcpy(paths.report_dir, settings.inventory_path);
    std::snprintf(paths.file_inv_path, sizeof paths.file_inv_path, "%s\\FILE-INV.TLV", settings.inventory_path);
    std::snprintf(paths.disk_inv_path, sizeof paths.disk_inv_path, "%s\\DISK-INV.TLV", settings.inventory_path);
    std::snprintf(paths.scan_spec, sizeof paths.scan_spec, "%c:\\*.*", settings.inventory_drive);
    return settings.label_option == 'Y' ? 'Y' : 'N';
}

char ask_missing_settings(Settings& settings, char*, char*) {
    return settings.label_option == 'Y' ? 'Y' : 'N';
}

}  // namespace talliver
