#pragma once
// Main-menu item 7: the Delete Disk dialogue.

#include "store/catalogue.h"

namespace talliver {

// menu_status is 0 on entry and KEY_ESC_CODE on return. Returns 1 when at least one
// disk was deleted (the name order is then dropped).
int delete_disk(Inventory& inventory, int& menu_status);

}  // namespace talliver
