#pragma once
// Main-menu items 4 and 5: the files of the disks matching a pattern, the
// entries of the files matching a pattern.

#include "reports/report_page.h"
#include "store/catalogue.h"

namespace talliver {

int match_disk_name(const char* disk_name, const char* pattern);
int match_file_name(const char* file_name, const char* pattern);
void report_one_disk(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names);
void report_one_file(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names);
// The bodies, into a page already begun (a command's begin_stream); the
// one-file report needs a current name order. pattern: the 11- or
// 12-character form the entry fields give.
void write_one_disk(ReportPage& page, const Inventory& inventory, const char* pattern,
                    const char* date_text, char subdir_names);
void write_one_file(ReportPage& page, const Inventory& inventory, const char* pattern,
                    const char* date_text, char subdir_names);

}  // namespace talliver
