#include "shell/config_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/screen.h"

namespace talliver {

namespace {

constexpr int PATH_FIELD_WIDTH = 52;

// How a line of the dialog was left.
enum class Leave { next_line, end_dialog };

// Writes a text and then a choice letter in accent over its last blank, where
// write_text left the cursor.
void text_then_letter(const char* text, int row, int col, char letter) {
    write_text(text, row, col, scheme.normal);
    write_repeat(letter, scheme.accent, 1);
}

void show_value_at(int row, char value) {
    set_cursor(row, 0);
    write_repeat(static_cast<unsigned char>(value), scheme.selected, 1);
}

// Reads keys for a one-letter line: show draws the current value before each
// key; a letter that take stores is shown again by the next round; ENTER
// moves on, ESC ends the dialog, and every other key rings the bell.
template <typename Show, typename Take> Leave letter_line(Show show, Take take) {
    for (;;) {
        show();
        const int key = upper_key(read_key());
        if (key == KEY_ENTER_CODE) return Leave::next_line;
        if (key == KEY_ESC_CODE) return Leave::end_dialog;
        if (!take(key)) ring_bell();
    }
}

Leave display_line(Settings& settings) {
    set_cursor(3, 11);
    write_repeat('C', scheme.accent, 1);
    text_then_letter(" for Color or  ", 3, 12, 'B');
    write_text(" for black & white or monochrome", 3, 27, scheme.normal);
    return letter_line(
        [&] {
            if (settings.display_mode == 'C') {
                write_text("Color", 3, 0, scheme.selected);
                write_text("      ", 3, 5, scheme.normal);
            } else {
                write_text("Non-Color", 3, 0, scheme.selected);
            }
            park_cursor();
        },
        [&](int key) {
            if (key != 'C' && key != 'B') return false;
            settings.display_mode = static_cast<char>(key);
            return true;
        });
}

// A one-letter setting shown at column 0 of its row, taking the letters that
// accepts allows.
Leave setting_line(char& value, int row, bool (*accepts)(int)) {
    return letter_line([&] { show_value_at(row, value); },
                       [&](int key) {
                           if (!accepts(key)) return false;
                           value = static_cast<char>(key);
                           return true;
                       });
}

bool yes_or_no(int key) {
    return key == 'Y' || key == 'N';
}
bool dialog_drive(int key) {
    return key >= 'A' && key <= 'J';
}

Leave info_screens_line(Settings& settings) {
    text_then_letter("Info Screens on Startup -  ", 5, 2, 'Y');
    text_then_letter(" or  ", 5, 29, 'N');
    write_text("(This change will start with the next run.)", 6, 5, scheme.normal);
    return setting_line(settings.info_screens, 5, yes_or_no);
}

void path_lines(Settings& settings, char inventory_dir[64], char file_inv_path[64],
                char disk_inv_path[64]) {
    char typed[PATH_FIELD_WIDTH + 1] = {};
    write_text("Current path for storing the inventory files is:", 8, 0, scheme.normal);
    write_text(settings.inventory_path, 9, 5, scheme.normal);
    write_text("Enter new path below.  ESC cancels change, ENTER at first position skips change",
               10, 0, scheme.normal);
    write_text(std::string(PATH_FIELD_WIDTH, '_'), 11, 5, scheme.selected);
    write_text("(This change starts immediately, but existing files are NOT moved.)", 12, 5,
               scheme.normal);
    write_text("(The main inventory files, FILE-INV.TLV and DISK-INV.TLV, are only)", 13, 5,
               scheme.normal);
    write_text("(written to disk(ette) after the inventory is updated.)", 14, 5, scheme.normal);
    // A path the next start would refuse, or one on a drive that is not
    // ready, is refused here already; the notice goes when a path is taken or
    // the change is given up.
    bool changed = false;
    std::size_t shown = 0;
    for (;;) {
        set_cursor(11, 5);
        changed = enter_config_path(typed);
        if (!changed) break;
        const std::string refusal = inventory_path_refusal(typed, SCREEN_COLS - 5);
        if (refusal.empty()) break;
        show_path_refusal(refusal, 15, 5, shown);
    }
    show_path_refusal("", 15, 5, shown);
    if (!changed) return;

    typed[PATH_FIELD_WIDTH] = 0;
    const std::size_t length = std::strlen(typed);
    if (length > 0 && typed[length - 1] == '\\') typed[length - 1] = 0;
    std::snprintf(settings.inventory_path, sizeof settings.inventory_path, "%s", typed);
    std::snprintf(inventory_dir, 64, "%s", typed);
    form_inventory_paths(inventory_dir, file_inv_path, disk_inv_path);
}

Leave drive_line(Settings& settings) {
    write_text("Drive for Taking Inventory -  A, B, C, etc.", 16, 2, scheme.normal);
    write_text("(This change starts immediately.)", 17, 5, scheme.normal);
    return setting_line(settings.inventory_drive, 16, dialog_drive);
}

Leave label_line(Settings& settings) {
    text_then_letter("Volume Label Change Option -  ", 19, 2, 'Y');
    text_then_letter(" or  ", 19, 32, 'N');
    return setting_line(settings.label_option, 19, yes_or_no);
}

void subdir_line(Settings& settings) {
    text_then_letter("Report Subdirectory Names (hard disk users) -  ", 21, 2, 'Y');
    text_then_letter(" or  ", 21, 49, 'N');
    letter_line([&] { show_value_at(21, settings.subdir_names == 'D' ? 'Y' : 'N'); },
                [&](int key) {
                    if (!yes_or_no(key)) return false;
                    settings.subdir_names = key == 'Y' ? 'D' : 'N';
                    return true;
                });
}

}  // namespace

// Each line is drawn only when the user reaches it, and ESC leaves every
// change made so far in place: there is nothing to restore.
void config_update_dialog(Settings& settings, char inventory_dir[64], char file_inv_path[64],
                          char disk_inv_path[64]) {
    clear_screen(scheme.clear_fill);
    write_text("Configuration File Update", 0, 27, scheme.normal);
    write_text("Use ENTER to move (down only) to next selection, ESC to cancel", 23, 8,
               scheme.hint);
    if (display_line(settings) == Leave::end_dialog) return;
    if (info_screens_line(settings) == Leave::end_dialog) return;
    path_lines(settings, inventory_dir, file_inv_path, disk_inv_path);
    if (drive_line(settings) == Leave::end_dialog) return;
    if (label_line(settings) == Leave::end_dialog) return;
    subdir_line(settings);
}

}  // namespace talliver
