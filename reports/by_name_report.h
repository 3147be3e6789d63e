#pragma once
// Main-menu item 3: every file in name order, duplicates marked.

#include "store/catalogue.h"

namespace talliver {

void report_files_by_name(const Inventory& inventory, int code, char report_dir[64],
                          const char* date_text, char subdir_names);

}  // namespace talliver
