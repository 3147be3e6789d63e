#pragma once
// The comma-delimited export offered when the program ends.

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

void offer_export(Inventory& inventory, const char* inventory_dir, int& export_written,
                  int& name_order_valid);
// ok is 1 on success (open_error_text emptied), 0 with open_error_text set.
void open_export_file(dos::File& out, const char* path, int& ok);

}  // namespace talliver
