#include "reports/name_order.h"

namespace talliver {

void build_name_order(Inventory&) {}
void ask_sort(Inventory&, int& result) { result = 0; }

}  // namespace talliver
