#pragma once
// Main-menu item 6: Add/Update, one inserted disk after another.

#include "console/messages.h"
#include "settings/settings.h"
#include "store/catalogue.h"

namespace talliver {

// Returns disk_taken (1 once any disk was taken during the run) and leaves
// KEY_ESC_CODE in menu_status. flow becomes end_program after the out-of-memory stop.
int take_inventory(Inventory& inventory, char scan_spec[64], int& menu_status,
                   const RunPaths& paths, char label_option, const char* date_text, Flow& flow);

// disk_taken lives for the whole run; tests that stand for separate runs start
// each with this.
void reset_disk_taken();

}  // namespace talliver
