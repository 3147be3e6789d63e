#include "dialogs/inventory_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/memory_guard.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"
#include "store/inventory_loader.h"

namespace talliver {

namespace {

constexpr const char* QUIT_OR_RETRY = "Enter Q to Quit or press another key to try again";

// The notice of records left out, below the load's wait line.
constexpr int LEFT_OUT_ROW = 12;
constexpr const char* KEPT_AS_FORMAT = "The next save keeps this pair unchanged as %s and %s.";

// Very large figures would run off the row; it is cut at the screen edge.
void write_notice_line(const char* text, int row) {
    std::string line(text);
    line.resize(std::min<std::size_t>(line.size(), SCREEN_COLS - LOAD_NOTICE_COL));
    write_text(line, row, LOAD_NOTICE_COL, scheme.error);
}

// Shows why at (row, 5) and the question to quit or try again below it;
// true when the user quits. The critical error the text told of is used up.
bool quit_not_retry(std::string_view why, int row) {
    write_text(why, row, 5, scheme.error);
    write_text(QUIT_OR_RETRY, row + 1, 5, scheme.error);
    park_cursor();
    const int key = upper_key(read_key());
    critical_error_text.clear();
    return key == 'Q';
}

const char* failure_text(int error) {
    return !critical_error_text.empty() ? critical_error_text.c_str() : dos::error_text(error);
}

void free_catalogue(Inventory& inventory) {
    inventory.drop_name_order();
    while (DiskEntry* entry = inventory.first_disk) {
        inventory.first_disk = entry->next;
        inventory.free_disk_entry(entry);
    }
}

enum class LoadEnd { loaded, ended, read_failed };

struct ReadFailure {
    const std::string* path = nullptr;
    const char* name = nullptr;
    int error = 0;
};

// Steps 1 to 6 give the two open files, or end the program.
LoadEnd open_stored_files(const InventoryPaths& paths, const char* disk_inv_path,
                          dos::File& file_inv, dos::File& disk_inv, int& menu_choice,
                          LoadSources& sources, PairSnapshot& seen) {
    for (;;) {
        clear_screen(scheme.clear_fill);
        critical_error_text.clear();
        open_error_text.clear();
        // What an interrupted save left is put right only by the program
        // that holds the catalogue; another one reads around it, looking
        // again while that one's save moves the files.
        StoredPair pair;
        open_stored_pair(paths, /*recover=*/!catalogue_read_only(), pair);
        seen = pair.seen;
        sources = pair.sources;
        int error = pair.file_error;
        if (!pair.file_inv.is_open() &&
            (!critical_error_text.empty() || error == dos::ERR_CRITICAL)) {
            if (quit_not_retry(critical_error_text, 2)) return LoadEnd::ended;
            continue;
        }
        if (!pair.file_inv.is_open() && error != dos::ERR_FILE_NOT_FOUND &&
            error != dos::ERR_PATH_NOT_FOUND) {
            // The catalogue is there but cannot be read (permissions, too many
            // open files): new files would be saved over it at the end.
            char line[160];
            // What stands there says more than "Permission denied".
            const char* what = dos::what_stands_at(pair.sources.file_inv);
            if (what)
                std::snprintf(line, sizeof line, "%s is %s, not a file",
                              pair.sources.file_inv.c_str(), what);
            else
                std::snprintf(line, sizeof line, "%s: %s", pair.sources.file_inv.c_str(),
                              dos::error_text(error));
            if (quit_not_retry(line, 2)) return LoadEnd::ended;
            continue;
        }
        if (!pair.file_inv.is_open()) {
            write_text("Enter Q to Quit or press another key to start new files", 13, 2,
                       scheme.error);
            park_cursor();
            // Any key starts an empty catalogue in place of the one not found:
            // a second press at the title screen must not be taken for it.
            flush_keyboard();
            if (upper_key(read_key()) == 'Q') return LoadEnd::ended;
            menu_choice = 5;
            clear_screen(scheme.clear_fill);
            return LoadEnd::loaded;
        }
        error = pair.disk_error;
        if (pair.disk_inv.is_open()) {
            file_inv = std::move(pair.file_inv);
            disk_inv = std::move(pair.disk_inv);
            return LoadEnd::loaded;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s: %s", disk_inv_path, dos::error_text(error));
        open_error_text = line;
        write_text(open_error_text, 1, 5, scheme.error);
        if (critical_error_text.empty() && error != dos::ERR_CRITICAL) {
            stop_on_missing_disk_file();
            return LoadEnd::ended;
        }
        if (quit_not_retry(critical_error_text, 5)) return LoadEnd::ended;
        clear_screen(scheme.clear_fill);
    }
}

LoadEnd read_catalogue(Inventory& inventory, const InventoryPaths& paths, dos::File& file_inv,
                       dos::File& disk_inv, ReadFailure& failure, LoadFigures& figures,
                       BuildProgress* progress) {
    write_text("Please wait for load of previous inventory files!", 10, 10, scheme.normal);
    screen_show();
    FileSource disks(disk_inv);
    FileSource files(file_inv);
    int error = 0;
    static constexpr LoadWatch WATCH{
        .before_directory = [] { return check_memory_at_load() == Flow::go_on; },
        .out_of_memory = show_out_of_memory,
        .block_read = screen_pulse,
    };
    LoadWatch watch = WATCH;
    watch.progress = progress;
    switch (build_catalogue(inventory, disks, files, error, watch, figures)) {
    case BuildEnd::built:
        return LoadEnd::loaded;
    case BuildEnd::out_of_memory:
        return LoadEnd::ended;
    case BuildEnd::file_read_failed:
        failure = {&paths.file_inv, "FILE-INV.TLV", error};
        return LoadEnd::read_failed;
    case BuildEnd::disk_read_failed:
        failure = {&paths.disk_inv, "DISK-INV.TLV", error};
        return LoadEnd::read_failed;
    }
    return LoadEnd::ended;
}

// The end of a load that left records out, or of one in a catalogue another
// program holds: said once, on the load screen, answered by a key. The
// files are not touched here; a save moves them to .BAK before it replaces
// them (store/inventory_commit.h), so what was left out can be had back.
void show_load_notice(const LoadFigures* figures, bool in_use, const InventoryPaths* paths,
                      const FurtherOutcome& further = {}) {
    int row = LEFT_OUT_ROW;
    char line[160];
    if (const char* name = further.damaged ? further.damaged : further.unreadable) {
        std::snprintf(line, sizeof line, "%s %s: its long names and whole sizes are not used.",
                      name, further.damaged ? "is damaged" : "cannot be read");
        write_notice_line(line, row++);
        if (further.damaged && !in_use) {
            std::snprintf(line, sizeof line, "The next save keeps it unchanged as %.8s.BAK.", name);
            write_notice_line(line, row++);
        }
    }
    const int after_further = row;
    if (figures && figures->files_left_out() > 0) {
        std::snprintf(line, sizeof line,
                      "%ld of %ld file records fit no directory and were left out.",
                      figures->files_left_out(), figures->file_records);
        write_notice_line(line, row++);
    }
    if (figures && figures->counts_disagreeing > 0) {
        std::snprintf(line, sizeof line,
                      "File counts of %ld of %ld directories disagree with DISK-INV.TLV.",
                      figures->counts_disagreeing, figures->directories);
        write_notice_line(line, row++);
    }
    if (figures && figures->directories_misnumbered > 0) {
        std::snprintf(line, sizeof line,
                      "%ld of %ld directories in DISK-INV.TLV are out of their numbered order.",
                      figures->directories_misnumbered, figures->directories);
        write_notice_line(line, row++);
    }
    if (row > after_further && !in_use && paths) {
        // Kept apart from the ordinary .BAK pair, which the save after it
        // would replace.
        const KeptNames kept = damaged_pair_kept_as(*paths);
        std::snprintf(line, sizeof line, KEPT_AS_FORMAT, kept.file_inv.c_str(),
                      kept.disk_inv.c_str());
        write_notice_line(line, row++);
    }
    if (in_use) draw_in_use_notice();
    flush_keyboard();
    wait_to_proceed();
}

// A file that cannot be read to its end must not leave half a catalogue,
// which the next save would store over the whole one.
bool retry_after_read_failure(Inventory& inventory, const ReadFailure& failure) {
    free_catalogue(inventory);
    clear_screen(scheme.clear_fill);
    char line[160];
    std::snprintf(line, sizeof line, "%s: %s", failure.path->c_str(), failure_text(failure.error));
    write_text(line, 1, 5, scheme.error);
    std::snprintf(line, sizeof line, "Error reading input file \"%s\"", failure.name);
    return !quit_not_retry(line, 2);
}

}  // namespace

Flow load_inventory(Inventory& inventory, const char* file_inv_path, const char* disk_inv_path,
                    int& menu_choice) {
    const InventoryPaths paths = inventory_paths(file_inv_path, disk_inv_path);
    for (;;) {
        dos::File file_inv;
        dos::File disk_inv;
        LoadSources sources;
        PairSnapshot seen;
        LoadEnd end =
            open_stored_files(paths, disk_inv_path, file_inv, disk_inv, menu_choice, sources, seen);
        if (end == LoadEnd::ended) return Flow::end_program;
        if (!file_inv.is_open()) {  // no catalogue yet: new files
            remember_loaded_pair({true, seen, false, paths.file_inv});
            if (catalogue_read_only()) {
                show_load_notice(nullptr, /*in_use=*/true, nullptr);
                clear_screen(scheme.clear_fill);
            }
            return Flow::go_on;
        }
        ReadFailure failure;
        LoadFigures figures;
        // Taken up beside the build; stopped before a catalogue left
        // unfinished is freed.
        std::optional<FurtherLoads> further_loads(std::in_place, inventory, sources);
        end = read_catalogue(inventory, paths, file_inv, disk_inv, failure, figures,
                             further_loads->progress());
        if (end != LoadEnd::loaded) further_loads.reset();
        if (end == LoadEnd::ended) return Flow::end_program;
        if (end == LoadEnd::loaded) {
            file_inv.close();
            disk_inv.close();
            critical_error_text.clear();
            open_error_text.clear();
            remember_loaded_pair({true, seen, figures.anything_left_out(), paths.file_inv});
            const FurtherOutcome further =
                further_loads->finish(inventory, figures.generation, figures.files_attached);
            critical_error_text.clear();
            if (figures.anything_left_out() || catalogue_read_only() || further.damaged ||
                further.unreadable)
                show_load_notice(&figures, catalogue_read_only(), &paths, further);
            return Flow::go_on;
        }
        if (!retry_after_read_failure(inventory, failure)) return Flow::end_program;
    }
}

void stop_on_missing_disk_file() {
    write_text("There is a problem:  You have file talliver.inv but not file talliver.dsk.", 12, 2,
               scheme.normal);
    write_text("You must either remove file talliver.inv and start the diskette inventory", 14, 2,
               scheme.normal);
    write_text("over from scratch or you must find file talliver.dsk to try again!", 16, 2,
               scheme.normal);
    write_text("If file talliver.inv is present, then file talliver.inv must also be present", 18,
               2, scheme.normal);
    write_text("on the same path.", 20, 2, scheme.normal);
    write_text("PROGRAM TERMINATING", 23, 30, scheme.error);
    wait_to_proceed();
    clear_screen(scheme.clear_fill);
}

}  // namespace talliver
