#include "inventory/disk_scan.h"

namespace talliver {

Flow scan_disk(Inventory&, char*, FileEntry&, const char*, const char*, char, const char*) {
    return Flow::go_on;
}

}  // namespace talliver
