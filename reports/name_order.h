#pragma once
// The all-files name order (file name, disk name, subdirectory) threaded
// through next_by_name, and the menu that offers to build it.

#include "store/catalogue.h"

namespace talliver {

void build_name_order(Inventory& inventory);
// result: 1 when the user chose to sort (the order is then built), 0 on cancel.
void ask_sort(Inventory& inventory, int& result);

}  // namespace talliver
