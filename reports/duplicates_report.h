#pragma once
// Main-menu item 2: files whose names occur more than once.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

void duplicate_files_report(const Inventory& inventory, int code, char report_dir[64],
                            const char* date_text, char subdir_names);
// The body, into a page already begun (a command's begin_stream); the name
// order must be current.
void write_duplicate_files(ReportPage& page, const Inventory& inventory, const char* date_text,
                           char subdir_names);

}  // namespace talliver
