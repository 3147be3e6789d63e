#pragma once
// Main-menu item 8: the configuration update dialog.

#include "shell/config.h"

namespace talliver {

void config_update_dialog(Settings& settings, char inventory_dir[64], char file_inv_path[64],
                          char disk_inv_path[64]);

}  // namespace talliver
