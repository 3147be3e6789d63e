#include "reports/duplicates_report.h"

namespace talliver {

void duplicate_files_report(const Inventory&, int, char*, const char*, char) {}

}  // namespace talliver
