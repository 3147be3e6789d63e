#include "console/entry_fields.h"

#include <cstring>

#include "console/screen.h"

namespace talliver {

bool is_name_char(int ch) {
    return ch == ' ' || ch == '!' || (ch >= 0x23 && ch <= 0x29) || ch == '-' ||
           (ch >= '0' && ch <= '9') || ch == '<' || ch == '>' || (ch >= 0x40 && ch <= 0x5A) ||
           (ch >= 0x5E && ch <= 0x7D);
}
bool is_path_char(int ch) { return is_name_char(ch) || ch == ':' || ch == '\\'; }

void enter_inventory_path(char path[53]) { std::strcpy(path, "C:"); }
bool enter_config_path(char*) { return false; }
void enter_disk_pattern(char pattern[12]) { pattern[0] = 27; pattern[1] = 0; }
void enter_file_pattern(char pattern[13]) { pattern[0] = 27; pattern[1] = 0; }
void enter_disk_name(char name[12], bool) { name[0] = 27; name[1] = 0; }
void enter_disk_description(char description[31]) {
    std::memset(description, ' ', 30);
    description[30] = 0;
}

}  // namespace talliver
