#include "inventory/take_inventory.h"

#include <string>

#include "changes/taken_names.h"
#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/memory_guard.h"
#include "inventory/disk_scan.h"
#include "inventory/medium_name.h"
#include "inventory/scan_window.h"

namespace talliver {

namespace {

// Once any disk was taken the catalogue counts as changed for the rest of the
// run, even when a later call takes none.
int disk_taken = 0;

// Under the prompt, to the screen's edge: the medium a disk changer put in.
constexpr int MEDIUM_ROW = 19;
constexpr int MEDIUM_WIDTH = SCREEN_COLS - WORK_LEFT;

// Names the medium a changer holds now, or with lead ("next: ") the one
// the next key puts in; a drive mapped to one place names none, and its
// screens stay as they always were. True when written.
bool show_medium(const dos::MediumInDrive& medium, std::string_view lead = {}) {
    if (medium.count == 0) return false;
    std::string line = std::string(lead) + medium_line(medium.name, medium.place, medium.count,
                                                       MEDIUM_WIDTH - lead.size());
    line.resize(MEDIUM_WIDTH, ' ');
    write_text(line, MEDIUM_ROW, WORK_LEFT, scheme.normal);
    return true;
}

// A changer after its last medium: it says so, and a key ends the sitting
// (there is no other disk to place, so the question is not asked).
void tell_changer_empty(const dos::MediumInDrive& empty) {
    show_medium(empty);
    write_blanks(PROMPT_ROW_1, WORK_LEFT, WORK_WIDTH);
    write_blanks(PROMPT_ROW_2, WORK_LEFT, WORK_WIDTH);
    write_text(PRESS_A_KEY, PROMPT_ROW_1, WORK_LEFT, scheme.box_prompt);
    park_cursor();
    read_key();
}

// Y, N or ESC (either case); every other key rings the bell.
int read_another_disk_answer() {
    for (;;) {
        int key = upper_key(read_key());
        if (key == 'Y' || key == 'N' || key == KEY_ESC_CODE) return key;
        ring_bell();
    }
}

void erase_work_area(bool medium_shown) {
    erase_scan_window();
    if (medium_shown) write_blanks(MEDIUM_ROW, WORK_LEFT, MEDIUM_WIDTH);
    write_blanks(PROMPT_ROW_1, WORK_LEFT, WORK_WIDTH);
    write_blanks(PROMPT_ROW_2, WORK_LEFT, WORK_WIDTH);
    // The guard shows its figure again at the next scan.
    erase_scan_memory_figure();
    reset_memory_guards();
    park_cursor();
}

// The scan drive's current directory becomes its root while disks are taken,
// so that a disk changed in the drive is read from the top. restore is false
// when the change to the root failed: the directory is then left alone.
struct RememberedDirectory {
    std::string full;
    bool restore = false;
};

RememberedDirectory go_to_root(char scan_drive) {
    RememberedDirectory remembered;
    if (dos::get_current_directory(remembered.full) != dos::ERR_NONE) return remembered;
    remembered.restore = true;
    if (!remembered.full.empty() && ascii_upper(remembered.full[0]) == ascii_upper(scan_drive)) {
        remembered.restore = dos::change_directory("\\") == dos::ERR_NONE;
        // The failure is not reported; its critical text must not turn up
        // later as the reason for some other failure (a label search).
        if (!remembered.restore) critical_error_text.clear();
    }
    return remembered;
}

}  // namespace

void reset_disk_taken() {
    disk_taken = 0;
}

int take_inventory(Inventory& inventory, char scan_spec[64], int& menu_status,
                   const RunPaths& paths, char label_option, const char* date_text, Flow& flow) {
    flow = Flow::go_on;
    RememberedDirectory remembered = go_to_root(scan_spec[0]);
    FileEntry work{};
    // The names taken in this sitting: a shelf of images under one label
    // must not replace itself one image after another.
    TakenNames sitting;

    bool medium_shown = false;
    draw_scan_captions();
    scan_spec[0] = ascii_upper(scan_spec[0]);

    for (bool first = true;; first = false) {
        const dos::MediumInDrive next = dos::next_medium(scan_spec[0]);
        if (next.count > 0 && next.place == 0) {
            tell_changer_empty(next);
            medium_shown = true;
            break;
        }
        if (show_medium(next, "next: ")) {
            medium_shown = true;
            // The disk taken last is no longer in the drive.
            if (!first) {
                show_scan_disk_name("           ");
                clear_search_path();
            }
        }
        write_text("Place the disk to be inventoried", PROMPT_ROW_1, WORK_LEFT, scheme.accent);
        std::string line = std::string("in drive ") + scan_spec[0] + ":, then press any key ";
        write_text(line, PROMPT_ROW_2, WORK_LEFT, scheme.accent);
        if (read_key() == KEY_ESC_CODE) {
            write_blanks(PROMPT_ROW_1, WORK_LEFT, WORK_WIDTH);
            break;
        }
        disk_taken = 1;
        // The disk is in: the drive takes its medium now, and lets go of it
        // once the disk is done, so that the next one is read afresh.
        const dos::MediumInDrive medium = dos::place_medium(scan_spec[0]);
        medium_shown = show_medium(medium) || medium_shown;
        const std::string offer = medium.place > 0 ? disk_name_from_medium(medium.name) : "";
        flow = scan_disk(inventory, scan_spec, work, paths, label_option, date_text,
                         NamingAids{offer, &sitting, nullptr}, &sitting, medium);
        dos::medium_done(scan_spec[0]);
        if (flow == Flow::end_program) break;
        if (const dos::MediumInDrive after = dos::next_medium(scan_spec[0]);
            after.count > 0 && after.place == 0) {
            tell_changer_empty(after);
            clear_file_names();
            clear_change_counts();
            break;
        }
        write_text("  Is there another disk to be   ", PROMPT_ROW_1, WORK_LEFT, scheme.box_prompt);
        write_text("  inventoried, Y or N?          ", PROMPT_ROW_2, WORK_LEFT, scheme.box_prompt);
        int answer = read_another_disk_answer();
        clear_file_names();
        clear_change_counts();
        if (answer != 'Y') break;
    }

    if (flow == Flow::go_on) erase_work_area(medium_shown);
    if (remembered.restore && dos::change_directory(remembered.full) != dos::ERR_NONE)
        critical_error_text.clear();  // as unreported as the change to the root
    menu_status = KEY_ESC_CODE;
    return disk_taken;
}

}  // namespace talliver
