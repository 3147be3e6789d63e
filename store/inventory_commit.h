#pragma once
// How a save replaces the stored pair without ever leaving a mix of an old
// and a new file, and keeps the pair it replaces as FILE-INV.BAK and
// DISK-INV.BAK. The record formats have no header, so the protocol lives in
// the files beside them:
//
//   1. FILE-INV.NEW and DISK-INV.NEW are written completely, synced, closed.
//   2. SAVE-INV.NEW is written with the lengths of both and which of the old
//      files exist, synced, and renamed to SAVE-INV.TLV: from this moment
//      the new pair is the catalogue.
//   3. For FILE-INV, then DISK-INV: the old .TLV is renamed to .BAK (when
//      there was no old .TLV but the other one existed, its .BAK is removed,
//      so the two .BAK files always come from one save), then the .NEW is
//      renamed to .TLV. A first save, with neither old file, touches no .BAK.
//   4. SAVE-INV.TLV is removed.
//
// The old files are moved, never rewritten: the .BAK pair holds the bytes
// that stood on the disk, a damaged pair as it was and not the catalogue a
// load made of it.
//
// recover_interrupted_save, run before every load and every save by the
// program that holds the inventory directory, finishes step 3 when a valid
// SAVE-INV.TLV stands (a save committed but cut off) and otherwise removes
// what an uncommitted save left behind. Whatever moment a save is stopped
// at, the next load reads either the previous pair or the new one, and once
// it has recovered, the .BAK pair is the one before it (or, after a commit,
// the previous pair) whole. stored_pair_sources tells a reader that must not
// change anything (another program holds the directory) which files hold the
// catalogue at this moment.
//
// Files beside the pair (store/further_files.h) join the same save: their
// temporaries are written before step 2, and step 3 moves each into place
// after DISK-INV, the old one to its .BAK.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_services.h"

namespace talliver {

struct InventoryPaths {
    std::string file_inv;  // the stored files, as the settings give them
    std::string disk_inv;
    std::string file_new;  // their temporaries beside them
    std::string disk_new;
    std::string file_bak;  // the pair the last save replaced
    std::string disk_bak;
    std::string marker;  // the commit marker beside FILE-INV.TLV
    std::string marker_new;
    // The files beside the pair that join its save, in the order of
    // further_files() (store/further_files.h).
    struct Further {
        const char* name;  // "FULL-INV.TLV"
        std::string target;
        std::string temporary;
        std::string backup;
    };
    std::vector<Further> further;
};
InventoryPaths inventory_paths(std::string_view file_inv_path, std::string_view disk_inv_path);

// The directory part of a DOS path ("C:\DATA" of "C:\DATA\FILE-INV.TLV").
std::string_view directory_of(std::string_view dos_path);
// Creates every missing level of a DOS directory path. 0, or the error of
// the deepest level that could not be made.
int make_directories(std::string_view dos_dir);
// Opens one temporary of a save for writing, making the inventory
// directory first when it is missing (one named on a first run, or by
// CONFIG.TLV, exists only once a save has made it). 0 or the error.
int open_temporary(dos::File& file, const std::string& path);

// The file a failure concerns (its name as the user knows it) and the error.
struct StoreFailure {
    const char* file = nullptr;
    int error = 0;
};

struct LoadSources {
    std::string file_inv;              // what to read: the target, or its committed
    std::string disk_inv;              // temporary when it could not be moved into place
    StoreFailure failure;              // why a committed save is still pending
    bool completed = false;            // a committed save was finished here
    std::vector<std::string> further;  // where each further file stands
    bool pending() const { return failure.file != nullptr; }
};
LoadSources recover_interrupted_save(const InventoryPaths& paths);
// The same choice of files without touching any.
LoadSources stored_pair_sources(const InventoryPaths& paths);

// Steps 2 to 4 once both temporaries are complete and closed. committed tells
// whether step 2 was reached: after a failure the new pair then stands
// (recover_interrupted_save completes it), before it the old one does.
StoreFailure commit_save(const InventoryPaths& paths, std::uint64_t file_length,
                         std::uint64_t disk_length, bool& committed);
// Gives a save up before its commit: the temporaries go, the old pair stays.
void discard_save(const InventoryPaths& paths);
// Gives a committed save up when no old file has been moved yet: the marker
// goes, so the old pair (and the .BAK pair) stays. False when it cannot be
// undone (the new pair then stands).
bool undo_commit(const InventoryPaths& paths);

// The moments of a save, for tests that stop it there (a process killed at
// each step must leave a pair that loads as the old or the new catalogue,
// and a whole .BAK pair).
enum class SaveStep {
    temporaries_open,
    records_written,
    temporaries_closed,
    marker_written,
    committed,
    file_kept,  // the old FILE-INV.TLV is FILE-INV.BAK (or its .BAK went)
    file_moved,
    disk_kept,
    disk_moved,
    done,
};
using SaveStepHook = void (*)(SaveStep step);
// Test use only; null in the program.
void set_save_step_hook(SaveStepHook hook);
void save_step(SaveStep step);

}  // namespace talliver
