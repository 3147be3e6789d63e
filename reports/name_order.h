#pragma once
// The all-files name order (file name, disk name, subdirectory) held in
// files_by_name, and the menu that offers to build it.

#include "store/catalogue.h"

namespace talliver {

// False, with no order, only when the memory for the order itself (a
// pointer a file) is not to be had; short of memory for the sort's working
// copy it still builds the order, more slowly.
[[nodiscard]] bool build_name_order(Inventory& inventory);
// result: 1 when the user chose to sort and the order was built, 0 on cancel
// or when build_name_order could not build it.
void ask_sort(Inventory& inventory, int& result);

}  // namespace talliver
