#include "export/ascii_export.h"

namespace talliver {

void offer_export(Inventory&, const char*, int&, int&) {}
void open_export_file(dos::File&, const char*, int& ok) { ok = 0; }

}  // namespace talliver
