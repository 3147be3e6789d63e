#include "commands/open_catalogue.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "commands/diagnostics.h"
#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/messages.h"
#include "dialogs/memory_guard.h"
#include "find/find_index.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"
#include "store/inventory_loader.h"
#include "store/inventory_writer.h"

namespace talliver {

namespace {

// How long a command that saves waits for another holder of the lock.
constexpr int LOCK_WAIT_MS = 5000;

// The rest of the code works with DOS paths, so the host directory gets a drive letter: with D
// free, inventory_dir becomes "D:". Messages go on naming the host directory, since the letter was
// picked here and the user never saw it.
bool locate_by_directory(const std::string& dir, CatalogueFiles& files) {
    const char letter = free_drive_letter({});
    if (letter == 0) {
        tell("--inventory %s: every drive letter is mapped already; unmap one", dir.c_str());
        return false;
    }
    if (const int error = dos::substitute_drive(letter, dir)) {
        // The hint to make the directory is added just for the two not-found errors; for another
        // failure, such as a refused permission, it would mislead.
        const bool absent = error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND;
        tell("--inventory %s: %s%s", dir.c_str(), take_failure_reason(error).c_str(),
             absent ? " (make the directory first)" : "");
        return false;
    }
    const char working[3] = {letter, ':', 0};
    // The size is 3, so the closing zero is copied along with the letter and the colon.
    std::memcpy(files.paths.inventory_dir, working, sizeof working);
    files.shown = dir;
    files.shown_is_host = true;
    return true;
}

bool locate_by_settings(CatalogueFiles& files) {
    // Tested before the path, so that a missing CONFIG.TLV is not told as a bad inventory path
    // inside it.
    if (!files.settings_read) {
        tell("no CONFIG.TLV in the current directory: run talliver here once to set it up, or "
             "give --inventory DIR");
        return false;
    }
    if (!stored_working_path(files.settings.inventory_path, files.paths.inventory_dir)) {
        tell("CONFIG.TLV: the inventory path \"%s\" must begin with a drive letter from A to M; "
             "set it in talliver (item 8) or give --inventory DIR",
             files.settings.inventory_path);
        return false;
    }
    files.shown = files.paths.inventory_dir;
    return true;
}

// What the full-screen load shows on its screen when a damaged pair left
// records out, said on standard error.
void tell_left_out(const CatalogueFiles& files, const InventoryPaths& paths,
                   const LoadFigures& figures, LoadFor use) {
    if (figures.files_left_out() > 0)
        tell("%s: %ld of %ld file records fit no directory and were left out", files.shown.c_str(),
             figures.files_left_out(), figures.file_records);
    if (figures.counts_disagreeing > 0)
        tell("%s: file counts of %ld of %ld directories disagree with DISK-INV.TLV",
             files.shown.c_str(), figures.counts_disagreeing, figures.directories);
    if (figures.directories_misnumbered > 0)
        tell("%s: %ld of %ld directories in DISK-INV.TLV are out of their numbered order (a "
             "pair stored twice over?)",
             files.shown.c_str(), figures.directories_misnumbered, figures.directories);
    if (figures.anything_left_out() && use != LoadFor::reading) {
        const KeptNames kept = damaged_pair_kept_as(paths);
        tell("%s: the save keeps this pair unchanged as %s and %s", files.shown.c_str(),
             kept.file_inv.c_str(), kept.disk_inv.c_str());
    }
}

}  // namespace

char free_drive_letter(std::string_view taken) {
    // A, B and C are not handed out. The search in taken is exact, so its letters have to be
    // capitals; a caller can use it to keep back letters that are not mapped yet.
    for (char letter = 'D'; letter <= 'Z'; ++letter)
        if (taken.find(letter) == std::string_view::npos && !dos::drive_mapped(letter))
            return letter;
    return 0;
}

bool locate_catalogue(const CommandLine& line, CatalogueFiles& files) {
    files = CatalogueFiles{};
    // Read even when --inventory is given, because run_report falls back on subdir_names from
    // these settings. A missing file is no failure yet; it becomes one in locate_by_settings.
    files.settings_read = read_config(files.settings);
    files.settings.inventory_drive = ascii_upper(files.settings.inventory_drive);
    files.settings.subdir_names = ascii_upper(files.settings.subdir_names);
    const bool located = line.inventory_dir.empty()
                             ? locate_by_settings(files)
                             : locate_by_directory(line.inventory_dir, files);
    if (!located) return false;
    // Both ways of locating have filled inventory_dir by now, and the two file paths are formed
    // from it.
    form_inventory_paths(files.paths.inventory_dir, files.paths.file_inv_path,
                         files.paths.disk_inv_path);
    return true;
}

std::string shown_file(const CatalogueFiles& files, std::string_view name) {
    std::string shown = files.shown;
    // Either separator at the end counts, so "inv/" gives "inv/FILE-INV.TLV" and not a doubled
    // slash.
    if (!shown.empty() && shown.back() != '/' && shown.back() != '\\')
        shown += files.shown_is_host ? '/' : '\\';
    return shown + std::string(name);
}

bool lock_catalogue(const CatalogueFiles& files, bool make_missing, InventoryLock& lock) {
    // The directory of FILE-INV.TLV, as the full-screen program locks it, or
    // the one above it while it does not exist.
    const std::string dir(directory_of(files.paths.file_inv_path));
    int error = lock_inventory(dir, LOCK_WAIT_MS, lock);
    if (error == dos::ERR_NONE && lock.on_parent() && make_missing)
        error = make_locked_directory(LOCK_WAIT_MS, lock);
    // A drive that cannot lock (a disk image) is written without the lock,
    // as the full-screen program writes it; a missing directory holds no
    // catalogue to protect, and the load says so.
    if (error == dos::ERR_INVALID_FUNCTION && make_missing) make_directories(dir);
    if (error == dos::ERR_NONE || error == dos::ERR_INVALID_FUNCTION ||
        error == dos::ERR_PATH_NOT_FOUND)
        return true;
    if (error == dos::ERR_LOCK_VIOLATION)
        tell("%s is in use by another talliver (waited %d seconds); try again once it has ended",
             files.shown.c_str(), LOCK_WAIT_MS / 1000);
    else
        tell("%s: %s", files.shown.c_str(), take_failure_reason(error).c_str());
    return false;
}

bool load_catalogue(CatalogueFiles& files, Inventory& inventory, LoadFor use) {
    const bool further_wanted = use != LoadFor::reading_records;
    if (use == LoadFor::reading_records) use = LoadFor::reading;
    const bool new_allowed = use == LoadFor::adding;
    const InventoryPaths paths =
        inventory_paths(files.paths.file_inv_path, files.paths.disk_inv_path);
    critical_error_text.clear();
    // What an interrupted save left is put right only by a command that
    // holds the directory. One that only reads takes no lock, and the
    // program that holds it may be saving this moment: it reads the old pair
    // or the new one, looking again while that save moves them, and touches
    // none of its files.
    StoredPair pair;
    open_stored_pair(paths, /*recover=*/use != LoadFor::reading, pair);
    files.loaded = {true, pair.seen, false, paths.file_inv};
    int error = pair.file_error;
    if (!pair.file_inv.is_open()) {
        const bool absent = critical_error_text.empty() &&
                            (error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND);
        if (absent && pair.seen.disk_present()) {
            // A new catalogue would be saved over the DISK-INV.TLV that is
            // left, and the files it belongs with may still be found.
            tell("%s holds DISK-INV.TLV but not FILE-INV.TLV: find FILE-INV.TLV (FILE-INV.BAK "
                 "is the one of the save before), or move DISK-INV.TLV away to start anew",
                 files.shown.c_str());
            return false;
        }
        if (absent && new_allowed) return true;
        if (absent)
            tell("no catalogue in %s (no FILE-INV.TLV there): take disks with talliver --add "
                 "MEDIUM",
                 files.shown.c_str());
        else if (const char* what = dos::what_stands_at(paths.file_inv))
            // "Permission denied" would send a root user looking for the
            // wrong cause.
            tell("%s is %s, not the catalogue's file: move it away, or put FILE-INV.TLV there",
                 shown_file(files, "FILE-INV.TLV").c_str(), what);
        else
            tell("%s: %s", shown_file(files, "FILE-INV.TLV").c_str(),
                 take_failure_reason(error).c_str());
        return false;
    }
    error = pair.disk_error;
    if (!pair.disk_inv.is_open()) {
        if (critical_error_text.empty() && error == dos::ERR_FILE_NOT_FOUND && save_underway(paths))
            // Its files are on their way into place: none of them may be
            // moved.
            tell("%s: another talliver is saving the catalogue; try again once it has ended",
                 files.shown.c_str());
        else if (critical_error_text.empty() && error == dos::ERR_FILE_NOT_FOUND)
            tell("%s holds FILE-INV.TLV but not DISK-INV.TLV: find DISK-INV.TLV, or move "
                 "FILE-INV.TLV away to start anew",
                 files.shown.c_str());
        else if (const char* what = dos::what_stands_at(paths.disk_inv))
            tell("%s is %s, not the catalogue's file: move it away, or put DISK-INV.TLV there",
                 shown_file(files, "DISK-INV.TLV").c_str(), what);
        else
            tell("%s: %s", shown_file(files, "DISK-INV.TLV").c_str(),
                 take_failure_reason(error).c_str());
        return false;
    }
    FileSource disks(pair.disk_inv);
    FileSource file_records(pair.file_inv);
    static constexpr LoadWatch WATCH{
        .before_directory = [] { return dos::free_memory() >= MIN_FREE_MEMORY; },
    };
    LoadFigures figures;
    // Taken up beside the build; stopped before a catalogue left unfinished
    // goes back to the caller.
    std::optional<FurtherLoads> further_loads;
    LoadWatch watch = WATCH;
    if (further_wanted) {
        further_loads.emplace(inventory, pair.sources);
        watch.progress = further_loads->progress();
    }
    const BuildEnd built = build_catalogue(inventory, disks, file_records, error, watch, figures);
    if (built != BuildEnd::built) further_loads.reset();
    switch (built) {
    case BuildEnd::built: {
        files.loaded.damaged = figures.anything_left_out();
        tell_left_out(files, paths, figures, use);
        if (!further_wanted) return true;
        const FurtherOutcome further =
            further_loads->finish(inventory, figures.generation, figures.files_attached);
        if (further.damaged)
            tell("%s: damaged; the long names, whole paths and sizes in it are not used%s",
                 shown_file(files, further.damaged).c_str(),
                 use != LoadFor::reading ? ", and the save keeps it as FULL-INV.BAK" : "");
        if (further.unreadable)
            tell("%s: %s; the long names, whole paths and sizes in it are not used",
                 shown_file(files, further.unreadable).c_str(),
                 take_failure_reason(further.error).c_str());
        return true;
    }
    case BuildEnd::out_of_memory:
        tell("not enough memory for the catalogue in %s (TALLIVER_MEMORY sets how much may be "
             "used)",
             files.shown.c_str());
        return false;
    case BuildEnd::file_read_failed:
        tell("%s: %s", shown_file(files, "FILE-INV.TLV").c_str(),
             take_failure_reason(error).c_str());
        return false;
    case BuildEnd::disk_read_failed:
        tell("%s: %s", shown_file(files, "DISK-INV.TLV").c_str(),
             take_failure_reason(error).c_str());
        return false;
    }
    return false;
}

bool save_catalogue(const CatalogueFiles& files, Inventory& inventory) {
    const InventoryPaths paths =
        inventory_paths(files.paths.file_inv_path, files.paths.disk_inv_path);
    critical_error_text.clear();
    StoreFailure failure = recover_interrupted_save(paths).failure;
    if (!failure.file && !pair_still_loaded(paths, files.loaded)) {
        // Another program saved meanwhile (where no lock kept it out): its
        // pair stays, and this one goes beside it.
        AsidePair aside;
        if (const StoreFailure kept = save_aside(inventory, paths, aside); kept.file)
            tell("%s changed since it was loaded, and this catalogue could not be kept beside "
                 "it: %s; the catalogue was not saved",
                 shown_file(files, "FILE-INV.TLV").c_str(),
                 take_failure_reason(kept.error).c_str());
        else
            tell("%s changed since it was loaded: not saved over; this catalogue is in %s and %s "
                 "(rename them to FILE-INV.TLV and DISK-INV.TLV in a directory of their own to "
                 "use them)",
                 shown_file(files, "FILE-INV.TLV").c_str(),
                 shown_file(files, aside.file_inv).c_str(),
                 shown_file(files, aside.disk_inv).c_str());
        return false;
    }
    bool committed = false;
    if (!failure.file) {
        dos::File file_inv;
        dos::File disk_inv;
        if (const int error = open_temporary(file_inv, paths.file_new)) {
            failure = {"FILE-INV.TLV", error};
        } else if (const int e = open_temporary(disk_inv, paths.disk_new)) {
            file_inv.close();
            discard_save(paths);
            failure = {"DISK-INV.TLV", e};
        } else {
            std::uint64_t file_length = 0;
            std::uint64_t disk_length = 0;
            std::uint64_t generation = 0;
            // The search index and the files beside the pair need only the
            // catalogue: they are made while the pair is written, the index
            // written itself after the commit.
            FindIndexBuild find_index(inventory);
            FurtherSaves further(inventory);
            failure = write_temporaries(inventory, file_inv, disk_inv, file_length, disk_length,
                                        generation);
            if (!failure.file) failure = further.write_temporaries(paths, generation);
            if (!failure.file)
                failure =
                    commit_save(paths, file_length, disk_length, files.loaded.damaged, committed);
            if (!failure.file) {
                find_index.write_beside(paths, generation);
                return true;
            }
            file_inv.close();
            disk_inv.close();
            // Before the commit the old pair simply stays; after it, it is
            // kept when no file of it was replaced yet, and otherwise the
            // next load completes the new one.
            if (!committed) {
                discard_save(paths);
            } else if (!undo_commit(paths)) {
                tell("%s: %s; the new catalogue is saved and the next run puts it in place",
                     shown_file(files, failure.file).c_str(),
                     take_failure_reason(failure.error).c_str());
                return true;
            }
        }
    }
    tell("%s: %s; the catalogue was not saved", shown_file(files, failure.file).c_str(),
         take_failure_reason(failure.error).c_str());
    return false;
}

}  // namespace talliver
