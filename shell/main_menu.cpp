#include "shell/main_menu.h"

#include <cstdio>
#include <string>

#include "console/keys.h"
#include "console/layout.h"
#include "console/screen.h"
#include "console/version.h"
#include "shell/config_dialog.h"

namespace talliver {

const char* const MENU_ITEMS[9] = {
    "<1> Report:     By Disk Options", "<2>             Duplicate Files",
    "<3>             By File Name",    "<4>             One Disk Only",
    "<5>             One File Only",   "<6> Inventory:  Add/Update Disk",
    "<7>             Delete Disk",     "<8> Reset Configuration Options",
    "<9> Quit/Saves Inventory",
};

namespace {

constexpr int ITEM_COUNT = 9;
constexpr int ITEM_CONFIGURE = 7;

// Items stand on every second row: index 0 on row 3, index 8 on row 19. Rewriting the same text
// with another attribute moves the highlight.
void write_item(int index, int attr) {
    write_text(MENU_ITEMS[index], 3 + 2 * index, 1, attr);
}

}  // namespace

void draw_main_menu(int highlighted, char drive_letter, const char* date_text) {
    write_text(date_text, 1, 69, scheme.normal);
    write_text(std::string("TALLIVER.EXE ") + PROGRAM_VERSION + "         M A I N   M E N U", 1, 0,
               scheme.normal);
    for (int i = 0; i < ITEM_COUNT; ++i)
        write_item(i, i == highlighted ? scheme.selected : scheme.normal);
    char drive_line[32];
    std::snprintf(drive_line, sizeof drive_line, "Take Inventory on %c:", drive_letter);
    write_text(drive_line, 21, 56, scheme.normal);
    // A key beyond the nine items, said on a row the menu leaves free.
    write_text(FIND_LINE, FIND_ROW, FIND_COL, scheme.normal);
    write_text("UP or DOWN arrow moves.  ENTER, <number>, or <letter> selects.  ESC cancels.",
               HINT_ROW, 1, scheme.hint);
    park_cursor();
}

void choose_menu_item(int& menu_choice, Settings& settings, const char* date_text, RunPaths& paths,
                      const std::function<void()>& find_file) {
    int current = menu_choice >= 0 && menu_choice < ITEM_COUNT ? menu_choice : 0;
    int key = 0;
    do {
        park_cursor();
        key = read_key();
        if (key == KEY_DOWN || key == KEY_UP) {
            write_item(current, scheme.normal);
            current = (current + (key == KEY_DOWN ? 1 : ITEM_COUNT - 1)) % ITEM_COUNT;
            write_item(current, scheme.selected);
        } else if ((key == KEY_ENTER_CODE && current == ITEM_CONFIGURE) || key == '8') {
            current = ITEM_CONFIGURE;
            config_update_dialog(settings, paths.inventory_dir, paths.file_inv_path,
                                 paths.disk_inv_path);
            if (settings.display_mode == 'C')
                apply_color_scheme();
            else
                apply_mono_scheme();
            clear_screen(scheme.clear_fill);
        } else if (find_file && (key == 'F' || key == 'f' || key == '/')) {
            find_file();
            draw_main_menu(current, settings.inventory_drive, date_text);
        } else if ((key >= '1' && key <= '7') || key == '9') {
            write_item(current, scheme.normal);
            current = key - '1';
            write_item(current, scheme.selected);
            key = KEY_ENTER_CODE;
        } else if (key != KEY_ENTER_CODE && key != KEY_ESC_CODE) {
            ring_bell();
        }
        // Item 8 is the one that can change what the menu shows (the drive,
        // the colours), so the whole menu is painted again while it is current.
        if (current == ITEM_CONFIGURE) draw_main_menu(current, settings.inventory_drive, date_text);
    } while (key != KEY_ENTER_CODE && key != KEY_ESC_CODE);
    menu_choice = key == KEY_ESC_CODE ? KEY_ESC_CODE : current;
}

}  // namespace talliver
