/*
 * Both calls return Flow::go_on and leave the inventory untouched; a load also sets menu_choice to
 * 5.
 */
#include "store/inventory_files.h"

namespace talliver {

Flow load_inventory(Inventory&, const char*, const char*, int& menu_choice) {
    menu_choice = 5;
    return Flow::go_on;
}
Flow save_inventory(Inventory&, const char*, int, const char*) { return Flow::go_on; }
void stop_on_missing_disk_file() {}

}  // namespace talliver
