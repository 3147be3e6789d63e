#pragma once
// The program's spine: start-up, the main-menu loop with its dispatch, and the
// shutdown. The state of the run lives here and is passed to each Part.

#include "console/messages.h"
#include "shell/config.h"
#include "store/catalogue.h"

namespace talliver {

struct RunState {
    Settings settings;
    RunPaths paths;
    char label_option = 'N';  // the label option in force for the whole run
    char date_text[9] = {};
    int menu_choice = 0;
    int menu_status = 0;
    int name_order_valid = 0;
    int catalogue_changed = 0;
    int export_written = 0;
    int redraw_menu = 1;
    char disk_name_input[12] = {};
    char file_name_input[13] = {};
};

// Start-up up to the first menu; end_program when a load prompt ended the run.
Flow start_up(RunState& run, Inventory& inventory, int argc, char** argv);
// The main loop until item 9 or ESC; end_program when a Part stopped the program.
Flow main_loop(RunState& run, Inventory& inventory);
// Renumber, export, save, settings, closing screen; end_program when the
// save stopped the program.
Flow shut_down(RunState& run, Inventory& inventory);
// The whole run on the attached console; returns the exit status. With
// ended_normally, says whether the run came to its closing screen (false
// after an early end: a load, a save or the memory guard stopped it).
int run_program(int argc, char** argv, bool* ended_normally = nullptr);

}  // namespace talliver
