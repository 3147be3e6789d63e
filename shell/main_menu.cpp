#include "shell/main_menu.h"

#include "console/screen.h"

namespace talliver {

const char* const MENU_ITEMS[9] = {
    "<1> Report:     By Disk Options", "<2>             Duplicate Files",
    "<3>             By File Name",    "<4>             One Disk Only",
    "<5>             One File Only",   "<6> Inventory:  Add/Update Disk",
    "<7>             Delete Disk",     "<8> Reset Configuration Options",
    "<9> Quit/Saves Inventory",
};

void draw_main_menu(int, char, const char*) {}
void choose_menu_item(int& menu_choice, Settings&, const char*, RunPaths&) {
    menu_choice = read_key() == 27 ? 27 : 8;
}

}  // namespace talliver
