#pragma once
// Main-menu item 1: all files by disk, by disk and subdirectory, disk summary.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

inline constexpr int REPORT_ALL_BY_DISK = 'D';
inline constexpr int REPORT_BY_SUBDIR = 's';
inline constexpr int REPORT_SUMMARY = 'S';

// REPORT_ALL_BY_DISK, REPORT_BY_SUBDIR, REPORT_SUMMARY, or 0 after ESC.
int pick_by_disk_report();
// Asks for the output itself; code is left as OUTPUT_CANCELLED,
// OUTPUT_SCREEN_LEFT or the chosen output.
void run_by_disk_report(const Inventory& inventory, int& code, char report_dir[64], int kind,
                        const char* date_text, char subdir_names);

// The three bodies, written into a page already begun (ReportPage::begin
// after the output choice, or begin_stream for a command). Each ends with
// the page's finish, unless the user left it early.
void write_all_files_by_disk(ReportPage& page, const Inventory& inventory, const char* date_text,
                             char subdir_names);
void write_by_subdir_report(ReportPage& page, const Inventory& inventory, const char* date_text);
void write_summary_report(ReportPage& page, const Inventory& inventory, const char* date_text);

}  // namespace talliver
