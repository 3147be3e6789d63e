#pragma once
// Main-menu item 2: files whose names occur more than once.

#include "store/catalogue.h"

namespace talliver {

void duplicate_files_report(const Inventory& inventory, int code, char report_dir[64],
                            const char* date_text, char subdir_names);

}  // namespace talliver
