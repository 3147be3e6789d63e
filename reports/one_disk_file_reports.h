#pragma once
// Main-menu items 4 and 5: the files of the disks matching a pattern, the
// entries of the files matching a pattern.

#include "store/catalogue.h"

namespace talliver {

int match_disk_name(const char* disk_name, const char* pattern);
int match_file_name(const char* file_name, const char* pattern);
void report_one_disk(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names);
void report_one_file(const Inventory& inventory, int code, const char* pattern, char report_dir[64],
                     const char* date_text, char subdir_names);

}  // namespace talliver
