#pragma once
// Main-menu item 3: every file in name order, duplicates marked.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

void report_files_by_name(const Inventory& inventory, int code, char report_dir[64],
                          const char* date_text, char subdir_names);
// The body, into a page already begun (a command's begin_stream); the name
// order must be current.
void write_files_by_name(ReportPage& page, const Inventory& inventory, const char* date_text,
                         char subdir_names);

}  // namespace talliver
