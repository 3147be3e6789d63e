#include "inventory/disk_naming.h"

#include <cstring>

namespace talliver {

void read_volume_label(const char*, char name[12]) { std::memset(name, 0, 12); }
bool write_volume_label(const char*, const char*, bool) { return false; }
void ask_disk_name(char name[12], bool) { name[0] = 27; }
bool settle_disk_name(char name[12], const char*, char) {
    name[0] = 27;
    return false;
}
void ask_disk_description(char description[31]) {
    std::memset(description, ' ', 30);
    description[30] = 0;
}

}  // namespace talliver
