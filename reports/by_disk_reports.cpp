#include "reports/by_disk_reports.h"

namespace talliver {

int pick_by_disk_report() { return 0; }
void run_by_disk_report(const Inventory&, int& code, char*, int, const char*, char) { code = 2; }

}  // namespace talliver
