#include "dialogs/memory_guard.h"

#include <cstdio>
#include <string>

#include "console/dos_services.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "export/ascii_export.h"

namespace talliver {

namespace {

constexpr int SCAN_FIGURE_ROW = 20;
constexpr int SCAN_FIGURE_COL = 56;

// Each guard repaints its figure only when the thousands changed, so that a
// scan of many small directories does not redraw it every time.
unsigned long g_scan_figure = 0;
unsigned long g_load_figure = 0;

// The free bytes; true when they suffice.
bool take_reading(unsigned long& last_figure, const char* format, int row, int col) {
    const std::uint64_t free_bytes = dos::free_memory();
    const unsigned long figure = static_cast<unsigned long>(free_bytes / 1000);
    if (figure != last_figure) {
        char text[48];  // room for the longest caption and figure
        std::snprintf(text, sizeof text, format, static_cast<long>(figure));
        write_text(text, row, col, scheme.normal);
        last_figure = figure;
    }
    return free_bytes >= MIN_FREE_MEMORY;
}

}  // namespace

void show_out_of_memory() {
    clear_screen(scheme.clear_fill);
    write_text("OUT OF MEMORY TERMINATION", 10, 23, scheme.error);
}

Flow check_memory(Inventory& inventory, const RunPaths& paths, int drive_confirmed) {
    if (take_reading(g_scan_figure, "Free RAM %5ldk", SCAN_FIGURE_ROW, SCAN_FIGURE_COL))
        return Flow::go_on;
    show_out_of_memory();
    // The directories taken so far carry number 0 until renumbered; saved
    // that way, no file record would find its directory at the next load.
    renumber(inventory);
    if (catalogue_read_only()) {
        // The save will be refused: the export is the one way this run's
        // disks can still be kept, as at a normal end.
        int export_written = 0;
        int name_order_valid = 0;
        offer_export(inventory, paths.inventory_dir, export_written, name_order_valid);
        drive_confirmed = export_written;
        show_out_of_memory();
    }
    save_inventory(inventory, paths.file_inv_path, drive_confirmed, paths.disk_inv_path);
    return Flow::end_program;
}

Flow check_memory_at_load() {
    if (take_reading(g_load_figure, "Available memory: %6ldk", 6, 2)) return Flow::go_on;
    show_out_of_memory();
    return Flow::end_program;
}

void erase_scan_memory_figure() {
    write_blanks(SCAN_FIGURE_ROW, SCAN_FIGURE_COL, 24);
}

void reset_memory_guards() {
    g_scan_figure = 0;
    g_load_figure = 0;
}

}  // namespace talliver
