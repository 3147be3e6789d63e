// The save dialogue: the question, the drive prompt, the retry screens, and
// the save itself through inventory_writer.h and the commit protocol of
// inventory_commit.h.
#include <cstdio>
#include <string>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "find/find_index.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"
#include "store/inventory_writer.h"

namespace talliver {

namespace {

constexpr const char* RETRY_OR_CANCEL = "Press a key when ready to try again or ESC to cancel";

void blank_error_rows() {
    const std::string blanks(55, ' ');
    for (int row = 4; row <= 6; ++row) write_text(blanks, row, 15, scheme.normal);
}

void show_abnormal_termination() {
    write_text("Abnormal Termination!", 8, 15, scheme.error);
    park_cursor();
    screen_show();
}

// Shows a failure of one stored file at rows 4 to 6 and waits for the answer;
// true to try again, false for ESC.
bool ask_retry(const char* verb, const char* shown_name, char drive, const char* reason) {
    write_text(std::string(55, ' '), 4, 15, scheme.normal);
    write_text(reason, 4, 15, scheme.error);
    char line[96];
    std::snprintf(line, sizeof line, "Error %s output file \"%s\" on drive %c   ", verb, shown_name,
                  drive);
    write_text(line, 5, 15, scheme.error);
    write_text(RETRY_OR_CANCEL, 6, 15, scheme.error);
    park_cursor();
    // ESC gives the save up: a key pressed while the files were written
    // must not be taken for it.
    flush_keyboard();
    const int key = read_key();
    critical_error_text.clear();
    open_error_text.clear();
    blank_error_rows();
    return key != KEY_ESC_CODE;
}

enum class Opened { open, given_up, refused };

// Opens a temporary for writing. Its directory is made first when it is
// missing (a first run that names a new directory must not end, after hours
// of taking disks, in "Path not found"), and locked before anything is
// written in it; refused when another program got it meanwhile.
Opened open_for_writing(dos::File& file, const std::string& path, const char* shown_name,
                        char drive, const char* file_inv_path) {
    for (;;) {
        critical_error_text.clear();
        open_error_text.clear();
        int made = 0;
        if (!may_save_catalogue(file_inv_path, &made)) return Opened::refused;
        int error = 0;
        file = dos::open_file(path, dos::OpenMode::write_binary, error);
        if (file.is_open()) return Opened::open;
        if (made != 0) error = made;
        open_error_text = dos::error_text(error);
        const std::string& reason =
            critical_error_text.empty() ? open_error_text : critical_error_text;
        if (!ask_retry("opening", shown_name, drive, reason.c_str())) return Opened::given_up;
    }
}

// In place of the save question, which only N could answer: the run goes
// on as after N, to the settings and the closing screen.
Flow refuse_save() {
    write_text(SAVE_REFUSED_LINE, 4, 24, scheme.error);
    write_text(PRESS_A_KEY, 5, 24, scheme.error);
    park_cursor();
    flush_keyboard();
    read_key();
    return Flow::go_on;
}

// The stored pair is no longer the one this run loaded (another program
// saved meanwhile, where no lock kept it out): the run's catalogue goes to a
// pair of its own, which the notice names, and the stored one stays.
Flow keep_aside(Inventory& inventory, const InventoryPaths& paths) {
    AsidePair aside;
    const StoreFailure failure = save_aside(inventory, paths, aside);
    clear_screen(scheme.clear_fill);
    write_text(PAIR_CHANGED_LINE, 4, 24, scheme.error);
    char line[96];
    std::snprintf(line, sizeof line, KEPT_ASIDE_FORMAT, aside.file_inv.c_str(),
                  aside.disk_inv.c_str());
    write_text(failure.file ? NOT_KEPT_ASIDE_LINE : line, 5, 24, scheme.error);
    write_text(PRESS_A_KEY, 6, 24, scheme.error);
    critical_error_text.clear();
    park_cursor();
    flush_keyboard();
    read_key();
    return Flow::go_on;
}

char drive_of(const StoreFailure& failure, const char* file_inv_path, const char* disk_inv_path) {
    return failure.file && std::string_view(failure.file).starts_with("DISK-INV")
               ? disk_inv_path[0]
               : file_inv_path[0];
}

}  // namespace

Flow save_inventory(Inventory& inventory, const char* file_inv_path, int drive_confirmed,
                    const char* disk_inv_path) {
    if (!may_save_catalogue(file_inv_path)) return refuse_save();
    write_text("Save new or updated inventory files, Y/N", 4, 24, scheme.box_prompt);
    park_cursor();
    // N or ESC gives up every change of the run: a key pressed during the
    // export or a scan was not an answer to this.
    flush_keyboard();
    int key;
    do key = upper_key(read_key());
    while (key != 'Y' && key != 'N' && key != KEY_ESC_CODE);
    if (key != 'Y') return Flow::go_on;
    if (drive_confirmed == 0) {
        write_text("Be sure the disk drive is ready  ", 12, 24, scheme.box_prompt);
        char line[48];
        std::snprintf(line, sizeof line, "(drive %c:) for the inventory     ", file_inv_path[0]);
        write_text(line, 13, 24, scheme.box_prompt);
        write_text("files and press a key to proceed.", 14, 24, scheme.box_prompt);
        park_cursor();
        read_key();
    }

    const InventoryPaths paths = inventory_paths(file_inv_path, disk_inv_path);
    bool ours_committed = false;
    for (;;) {
        // A committed save that an earlier run could not finish comes first:
        // its temporaries hold part of the catalogue until they are in place.
        const LoadSources recovered = recover_interrupted_save(paths);
        // This save's own commit, finished now: writing the pair again would
        // make .BAK a copy of it and lose the pair it replaced.
        if (ours_committed && recovered.completed) {
            clear_screen(scheme.clear_fill);
            return Flow::go_on;
        }
        StoreFailure failure = recovered.failure;
        const bool recovery_pending = failure.file != nullptr;
        if (!ours_committed && !recovery_pending && !pair_still_loaded(paths, loaded_pair()))
            return keep_aside(inventory, paths);
        bool committed = false;
        if (!failure.file) {
            dos::File file_inv;
            dos::File disk_inv;
            Opened opened = open_for_writing(file_inv, paths.file_new, "FILE-INV.TLV",
                                             file_inv_path[0], file_inv_path);
            if (opened == Opened::open)
                opened = open_for_writing(disk_inv, paths.disk_new, "DISK-INV.TLV",
                                          disk_inv_path[0], file_inv_path);
            if (opened != Opened::open) {
                if (file_inv.is_open()) {
                    file_inv.close();
                    discard_save(paths);
                }
                if (opened == Opened::refused) return refuse_save();
                show_abnormal_termination();
                return Flow::end_program;
            }
            save_step(SaveStep::temporaries_open);
            clear_screen(scheme.clear_fill);
            write_text("Please wait, output inventory files are being written", 10, 10,
                       scheme.normal);
            park_cursor();
            screen_show();
            std::uint64_t file_length = 0;
            std::uint64_t disk_length = 0;
            std::uint64_t generation = 0;
            // The search index and the files beside the pair need only the
            // catalogue: they are made while the pair is written, the index
            // written itself after the commit.
            FindIndexBuild find_index(inventory);
            FurtherSaves further(inventory);
            failure = write_temporaries(inventory, file_inv, disk_inv, file_length, disk_length,
                                        generation, screen_pulse);
            if (!failure.file) failure = further.write_temporaries(paths, generation);
            if (!failure.file)
                failure =
                    commit_save(paths, file_length, disk_length, loaded_pair().damaged, committed);
            ours_committed = committed;
            if (!failure.file) {
                find_index.write_beside(paths, generation);
                clear_screen(scheme.clear_fill);
                return Flow::go_on;
            }
        }
        clear_screen(scheme.clear_fill);
        const char* reason = !critical_error_text.empty() ? critical_error_text.c_str()
                                                          : dos::error_text(failure.error);
        if (!ask_retry("writing", failure.file, drive_of(failure, file_inv_path, disk_inv_path),
                       reason)) {
            // Before the commit the old pair simply stays; after it, the old
            // pair is kept when no file of it was replaced yet, and otherwise
            // the next load completes the new one.
            if (committed)
                undo_commit(paths);
            else if (!recovery_pending)
                discard_save(paths);
            show_abnormal_termination();
            return Flow::end_program;
        }
    }
}

}  // namespace talliver
