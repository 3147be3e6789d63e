#include "inventory/take_inventory.h"

namespace talliver {

int take_inventory(Inventory&, char*, int& menu_status, const char*, const char*, char,
                   const char*, Flow& flow) {
    flow = Flow::go_on;
    menu_status = 27;
    return 0;
}

}  // namespace talliver
