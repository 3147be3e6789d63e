#include "shell/program.h"
#include "find/find_screen.h"

#include <cstring>

#include "console/dos_services.h"
#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "console/version.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/delete_disk.h"
#include "dialogs/inventory_files.h"
#include "export/ascii_export.h"
#include "inventory/take_inventory.h"
#include "reports/by_disk_reports.h"
#include "reports/by_name_report.h"
#include "reports/duplicates_report.h"
#include "reports/name_order.h"
#include "reports/one_disk_file_reports.h"
#include "reports/report_output.h"
#include "shell/critical_error.h"
#include "shell/date_check.h"
#include "shell/main_menu.h"

namespace talliver {

namespace {

enum MenuIndex {
    ITEM_BY_DISK = 0,
    ITEM_DUPLICATES = 1,
    ITEM_BY_NAME = 2,
    ITEM_ONE_DISK = 3,
    ITEM_ONE_FILE = 4,
    ITEM_ADD_UPDATE = 5,
    ITEM_DELETE = 6,
    ITEM_CONFIGURE = 7,
    ITEM_QUIT = 8,
};

// True when the last item left the menu on the screen: it ended with ESC
// (OUTPUT_ESC is also the status items 6 and 7 leave), the output choice was
// cancelled, a report went to the printer or a file, a pattern entry or the
// by-disk menu was left with ESC.
bool menu_intact(const RunState& run) {
    // Looks at what the previous pass of main_loop left in run, so it must be asked before
    // menu_status is reset for the next choice.
    int s = run.menu_status;
    return s == OUTPUT_ESC || s == OUTPUT_CANCELLED || s == OUTPUT_PRINTER || s == OUTPUT_FILE ||
           run.disk_name_input[0] == KEY_ESC_CODE || run.file_name_input[0] == KEY_ESC_CODE ||
           run.redraw_menu == 0;
}

// Items 2, 3 and 5 need the name order; the sort is offered while it is stale.
bool name_order_ready(RunState& run, Inventory& inventory) {
    // ask_sort reports back through name_order_valid. Anything but 1 afterwards makes the calling
    // case do nothing, so no report runs on a stale order.
    if (run.name_order_valid == 0) ask_sort(inventory, run.name_order_valid);
    return run.name_order_valid == 1;
}

Flow dispatch(RunState& run, Inventory& inventory) {
    const char subdir_names = run.settings.subdir_names;
    switch (run.menu_choice) {
    case ITEM_BY_DISK:
        run.redraw_menu = pick_by_disk_report();
        if (run.redraw_menu == 0)
            draw_work_frame(/*on=*/false);
        else
            run_by_disk_report(inventory, run.menu_status, run.paths.report_dir, run.redraw_menu,
                               run.date_text, subdir_names);
        break;
    case ITEM_DUPLICATES:
        if (name_order_ready(run, inventory)) {
            run.menu_status = pick_output_choice();
            if (run.menu_status != OUTPUT_CANCELLED)
                duplicate_files_report(inventory, run.menu_status, run.paths.report_dir,
                                       run.date_text, subdir_names);
        }
        break;
    case ITEM_BY_NAME:
        if (name_order_ready(run, inventory)) {
            run.menu_status = pick_output_choice();
            if (run.menu_status != OUTPUT_CANCELLED)
                report_files_by_name(inventory, run.menu_status, run.paths.report_dir,
                                     run.date_text, subdir_names);
        }
        break;
    case ITEM_ONE_DISK:
        enter_disk_pattern(run.disk_name_input);
        if (run.disk_name_input[0] != KEY_ESC_CODE) {
            run.menu_status = pick_output_choice();
            if (run.menu_status != OUTPUT_CANCELLED)
                report_one_disk(inventory, run.menu_status, run.disk_name_input,
                                run.paths.report_dir, run.date_text, subdir_names);
        }
        break;
    case ITEM_ONE_FILE:
        if (name_order_ready(run, inventory)) {
            enter_file_pattern(run.file_name_input);
            if (run.file_name_input[0] != KEY_ESC_CODE) {
                run.menu_status = pick_output_choice();
                if (run.menu_status != OUTPUT_CANCELLED)
                    report_one_file(inventory, run.menu_status, run.file_name_input,
                                    run.paths.report_dir, run.date_text, subdir_names);
            }
        }
        break;
    case ITEM_ADD_UPDATE: {
        Flow flow = Flow::go_on;
        int changed = take_inventory(inventory, run.paths.scan_spec, run.menu_status, run.paths,
                                     run.label_option, run.date_text, flow);
        if (flow == Flow::end_program) return flow;
        if (changed == 1) {
            run.catalogue_changed = 1;
            run.name_order_valid = 0;
        }
        break;
    }
    case ITEM_DELETE:
        if (delete_disk(inventory, run.menu_status) == 1) {
            run.catalogue_changed = 1;
            run.name_order_valid = 0;
        }
        break;
    default:
        break;
    }
    return Flow::go_on;
}

}  // namespace

Flow start_up(RunState& run, Inventory& inventory, int argc, char** argv) {
    dos::install_critical_error_hook(critical_error_handler);
    if (!settings_from_arguments(argc, argv, run.settings)) {
        // Starts again from the defaults, so that nothing the argument reader may have stored
        // remains.
        run.settings = Settings{};
        // 'X' is no valid display mode, so startup_setup can tell that it still has to ask.
        if (!read_config(run.settings)) run.settings.display_mode = 'X';
    }
    run.label_option = startup_setup(run.settings, run.paths);
    // The lock comes before the load: a second program must not put right
    // what the first one's save is doing, nor save over its disks later.
    claim_catalogue(run.paths.file_inv_path);
    if (load_inventory(inventory, run.paths.file_inv_path, run.paths.disk_inv_path,
                       run.menu_choice) == Flow::end_program)
        return Flow::end_program;
    clear_screen(scheme.clear_fill);
    check_date(dos::get_date(), run.date_text);
    return Flow::go_on;
}

Flow main_loop(RunState& run, Inventory& inventory) {
    while (run.menu_choice < ITEM_QUIT) {
        if (!menu_intact(run))
            draw_main_menu(run.menu_choice, run.settings.inventory_drive, run.date_text);
        run.menu_status = 0;
        choose_menu_item(run.menu_choice, run.settings, run.date_text, run.paths,
                         [&] { run_find_screen(inventory, run.date_text); });
        erase_written_notice();
        // The configuration dialog may have changed the drive and the path.
        run.paths.scan_spec[0] = run.settings.inventory_drive;
        std::memcpy(run.paths.report_dir, run.paths.inventory_dir, sizeof run.paths.report_dir);

        const int choice = run.menu_choice;
        if (choice < ITEM_CONFIGURE) {
            if (choice <= ITEM_ONE_FILE && inventory.empty()) show_nothing_to_report();
            run.redraw_menu = 1;
            run.disk_name_input[0] = 0;
            run.file_name_input[0] = 0;
            if (!inventory.empty() || choice == ITEM_ADD_UPDATE || choice == ITEM_DELETE) {
                if (!inventory.empty() || choice == ITEM_ADD_UPDATE) draw_work_frame(/*on=*/true);
                if (dispatch(run, inventory) == Flow::end_program) return Flow::end_program;
            }
        }

        // A screen report covered the menu; otherwise only the work frame goes.
        if (choice <= ITEM_ONE_FILE &&
            (run.menu_status == OUTPUT_SCREEN || run.menu_status == OUTPUT_SCREEN_LEFT)) {
            clear_screen(scheme.clear_fill);
        } else if (choice == ITEM_ADD_UPDATE || choice == ITEM_DELETE ||
                   (choice == ITEM_ONE_DISK && run.disk_name_input[0] == KEY_ESC_CODE) ||
                   (choice == ITEM_ONE_FILE && run.file_name_input[0] == KEY_ESC_CODE)) {
            draw_work_frame(/*on=*/false);
        }
    }
    return Flow::go_on;
}

Flow shut_down(RunState& run, Inventory& inventory) {
    clear_screen(scheme.clear_fill);
    renumber(inventory);
    offer_export(inventory, run.paths.inventory_dir, run.export_written, run.name_order_valid);
    // Without a save question the closing screen would follow at once and
    // take the export's notice of where it went with it.
    if (run.catalogue_changed != 1) hold_written_notice();
    if (run.catalogue_changed == 1 &&
        save_inventory(inventory, run.paths.file_inv_path, run.export_written,
                       run.paths.disk_inv_path) == Flow::end_program)
        return Flow::end_program;
    write_config(run.settings);
    clear_screen(scheme.clear_fill);
    write_text(VERSION_LINE, 2, 27, scheme.normal);
    park_cursor();
    screen_show();
    return Flow::go_on;
}

int run_program(int argc, char** argv, bool* ended_normally) {
    RunState run;
    Inventory inventory;
    const bool normal = start_up(run, inventory, argc, argv) == Flow::go_on &&
                        main_loop(run, inventory) == Flow::go_on &&
                        shut_down(run, inventory) == Flow::go_on;
    if (ended_normally) *ended_normally = normal;
    return 0;
}

}  // namespace talliver
