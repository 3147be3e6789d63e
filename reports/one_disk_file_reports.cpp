#include "reports/one_disk_file_reports.h"

namespace talliver {

int match_disk_name(const char*, const char*) { return 0; }
int match_file_name(const char*, const char*) { return 0; }
void report_one_disk(const Inventory&, int, const char*, char*, const char*, char) {}
void report_one_file(const Inventory&, int, const char*, char*, const char*, char) {}

}  // namespace talliver
