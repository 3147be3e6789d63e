#include "reports/by_name_report.h"

namespace talliver {

void report_files_by_name(const Inventory&, int, char*, const char*, char) {}

}  // namespace talliver
