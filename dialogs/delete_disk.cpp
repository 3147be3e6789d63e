#include "dialogs/delete_disk.h"

#include <cstdio>

#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/prompts.h"
#include "console/screen.h"

namespace talliver {

namespace {

// Y or y: 0 (another pass); N, n or ESC: KEY_ESC_CODE. Every other key rings
// the bell.
int ask_another() {
    write_text("Delete another disk, Y or N ? ", PROMPT_ROW_2, 38, scheme.box_text);
    for (;;) {
        const int key = upper_key(read_key());
        if (key == 'Y') return 0;
        if (key == 'N' || key == KEY_ESC_CODE) return KEY_ESC_CODE;
        ring_bell();
    }
}

}  // namespace

int delete_disk(Inventory& inventory, int& menu_status) {
    int deleted = 0;
    while (menu_status != KEY_ESC_CODE) {
        menu_status = 0;
        // The same field as the one-disk report's; here "?" is an ordinary
        // character, and since disk names never hold one such a name matches
        // nothing.
        char name[12];
        enter_disk_pattern(name);
        if (name[0] == KEY_ESC_CODE) {
            menu_status = KEY_ESC_CODE;
            continue;
        }
        if (inventory.empty()) {
            write_text("No data to delete, take inventory first", PROMPT_ROW_1, 38, scheme.normal);
            write_text(PRESS_A_KEY, PROMPT_ROW_2, 38, scheme.normal);
            read_key();
            menu_status = KEY_ESC_CODE;
        } else {
            if (holds_disk(inventory, name)) {
                remove_disk(inventory, name);
                deleted = 1;
            } else {
                char line[48];
                std::snprintf(line, sizeof line, "Disk %s not found, not deleted", name);
                write_text(line, PROMPT_ROW_1, 38, scheme.normal);
                write_text(PRESS_A_KEY, PROMPT_ROW_2, 38, scheme.normal);
                read_key();
            }
            menu_status = ask_another();
        }
        set_cursor(PROMPT_ROW_1, 38);
        write_repeat(' ', scheme.normal, 41);
        set_cursor(PROMPT_ROW_2, 38);
        write_repeat(' ', scheme.normal, 30);
    }
    // The name order may thread records that are gone.
    if (deleted == 1) inventory.drop_name_order();
    park_cursor();
    return deleted;
}

}  // namespace talliver
