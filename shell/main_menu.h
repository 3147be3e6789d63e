#pragma once
// The main menu: nine items down the left, the date, the inventory drive and
// the key-help line.

#include <functional>

#include "shell/config.h"

namespace talliver {

extern const char* const MENU_ITEMS[9];

// Paints the whole menu over what is there.
void draw_main_menu(int highlighted, char drive_letter, const char* date_text);
// Runs the selection; menu_choice comes in as the highlighted index and goes
// out as the chosen index 0 to 8, or KEY_ESC_CODE after ESC. Item 8 runs the
// configuration dialog inside the loop, and F or "/" runs find_file (the
// find screen) there when it is given; the menu is painted again after each.
void choose_menu_item(int& menu_choice, Settings& settings, const char* date_text, RunPaths& paths,
                      const std::function<void()>& find_file = {});

// The key the menu names on a row of its own (FIND_ROW, FIND_COL).
inline constexpr int FIND_ROW = 23;
inline constexpr int FIND_COL = 56;
inline constexpr const char* FIND_LINE = "F or /  Find a File";

}  // namespace talliver
