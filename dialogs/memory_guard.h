#pragma once
// The free-memory guard: shows the free figure in thousands and stops the
// program in order when fewer than MIN_FREE_MEMORY bytes are left.

#include "console/messages.h"
#include "settings/settings.h"
#include "store/catalogue.h"

namespace talliver {

inline constexpr unsigned long MIN_FREE_MEMORY = 181;

// While taking inventory; on the stop it renumbers and offers the save of
// the run's pair (paths.file_inv_path, paths.disk_inv_path; a read-only run
// offers the export to paths.inventory_dir first), then returns end_program.
Flow check_memory(Inventory& inventory, const RunPaths& paths, int drive_confirmed);
// While loading; on the stop the stored files are left as they were.
Flow check_memory_at_load();
// Forgets the figures last shown (each guard shows a figure only when it changed).
void reset_memory_guards();
// Blanks the figure check_memory shows, which would otherwise stay on the
// main menu after Add/Update.
void erase_scan_memory_figure();

// The stop's screen ("OUT OF MEMORY TERMINATION" on a cleared screen), also
// shown when a record cannot be allocated between two checkpoints.
void show_out_of_memory();

}  // namespace talliver
