/*
 * Sets the menu status to 27 and returns 0, leaving the inventory untouched.
 */
#include "store/delete_disk.h"

namespace talliver {

int delete_disk(Inventory&, int& menu_status) {
    menu_status = 27;
    return 0;
}

}  // namespace talliver
