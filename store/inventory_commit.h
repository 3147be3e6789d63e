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
//   3. For FILE-INV, then DISK-INV: the old .TLV is renamed to .BAK, then
//      the .NEW is renamed to .TLV. A first save, with neither old file,
//      touches no .BAK. An old pair the load found damaged (records left
//      out, counts that disagree, directories out of their numbered order),
//      or one of whose files is missing, is not
//      a backup of the ordinary kind: it goes to FILE-INV.DMG and
//      DISK-INV.DMG (.DM2 to .DM9 while earlier ones stand, which stay until
//      the user removes them), and the .BAK pair is left as it was. No save
//      removes a backup.
//   4. SAVE-INV.TLV is removed.
//
// The old files are moved, never rewritten: the .BAK and .DMG pairs hold the
// bytes that stood on the disk, a damaged pair as it was and not the
// catalogue a load made of it.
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
// A reader sees the old pair or the new one, never one file of each, by
// looking at the stored files before and after it opens them
// (open_stored_pair): when a save moved anything in between, it looks
// again. The same look tells a save whether the pair on the disk is still
// the one its catalogue was loaded from: a save never replaces a pair it
// did not load.
//
// Files beside the pair (store/further_files.h) join the same save: their
// temporaries are written before step 2, and step 3 moves each into place
// after DISK-INV, the old one to its .BAK, or along with a damaged old pair
// to the same .DMx.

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
// The last part of a DOS path ("FILE-INV.TLV" of "C:\\DATA\\FILE-INV.TLV").
std::string_view name_of(std::string_view dos_path);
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

// What stands in the inventory directory at one moment: the identity of
// each stored file (or that it is absent) and of the commit marker.
struct PairSnapshot {
    int file_error = 0;  // 0 when FILE-INV.TLV stands, else why not
    int disk_error = 0;
    int marker_error = 0;
    dos::FileIdentity file_inv;
    dos::FileIdentity disk_inv;
    dos::FileIdentity marker;
    bool operator==(const PairSnapshot&) const = default;
    bool file_present() const { return file_error == 0; }
    bool disk_present() const { return disk_error == 0; }
    // The stored pair, without the marker: what a load was made from.
    // A file missing from a directory that is missing too is as absent as
    // one missing from a directory that was made since.
    bool same_pair(const PairSnapshot& other) const {
        auto absent = [](int error) {
            return error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND;
        };
        auto same = [&](int a, int b) { return a == b || (absent(a) && absent(b)); };
        return same(file_error, other.file_error) && same(disk_error, other.disk_error) &&
               file_inv == other.file_inv && disk_inv == other.disk_inv;
    }
};
PairSnapshot snapshot_pair(const InventoryPaths& paths);
// True while another program's save is under way in the directory: its
// temporaries or its marker stand.
bool save_underway(const InventoryPaths& paths);

// Both stored files opened for reading as one pair. Without FILE-INV.TLV
// (file_error set) DISK-INV.TLV is not opened.
struct StoredPair {
    dos::File file_inv;
    dos::File disk_inv;
    int file_error = 0;  // 0, or the error of opening what holds FILE-INV.TLV
    int disk_error = 0;
    LoadSources sources;  // the files opened
    PairSnapshot seen;    // the directory as it stood while they were opened
};
// Opens the pair that is the catalogue at one moment. recover: the caller
// holds the directory and first puts right an interrupted save
// (recover_interrupted_save); otherwise nothing is touched
// (stored_pair_sources). Looks again, for a few seconds at most, while a
// save moves the files under it.
void open_stored_pair(const InventoryPaths& paths, bool recover, StoredPair& pair);

// Where a save keeps an old pair that is damaged: "FILE-INV.DMG" and
// "DISK-INV.DMG", or the first of .DM2 to .DM9 that is free; empty names
// when every one is taken (the old pair then goes to .BAK as usual).
struct DamagedNames {
    std::string file_inv;
    std::string disk_inv;
    int index = 0;  // 1 for .DMG, 2 to 9 for .DM2 to .DM9; 0 for none free
};
DamagedNames damaged_names(const InventoryPaths& paths);
// The two file names, without their directory, under which the next save
// keeps a damaged pair, as a notice says them: the damaged names free now,
// else FILE-INV.BAK and DISK-INV.BAK.
struct KeptNames {
    std::string file_inv;
    std::string disk_inv;
};
KeptNames damaged_pair_kept_as(const InventoryPaths& paths);

// The pair a catalogue was loaded from, for its save to find out whether it
// still stands.
struct LoadedPair {
    bool known = false;    // a load recorded it
    PairSnapshot stood;    // the stored pair at the load (absent files included)
    bool damaged = false;  // the load left records out or found counts disagreeing
    std::string file_inv;  // where it stood
};
// True when nothing is known, or the stored pair is still the one loaded; a
// save to another place (the settings changed the directory) may only make
// a pair where none stands.
bool pair_still_loaded(const InventoryPaths& paths, const LoadedPair& loaded);

// The lock of one writer on the inventory directory, held from before the
// load to after the save. While the directory does not exist it is the lock
// of the nearest directory above it that does: whoever makes the directory
// holds that one first, so two first runs cannot each make a catalogue and
// save over the other's.
struct InventoryLock {
    dos::DirectoryLock lock;
    std::string wanted;  // the inventory directory
    std::string held;    // the directory locked: wanted, or one above it
    bool on_parent() const;
};
// 0 (held), or the error of lock_directory (ERR_LOCK_VIOLATION when another
// holder has it, ERR_INVALID_FUNCTION for a drive that cannot lock).
int lock_inventory(std::string_view dir, int wait_ms, InventoryLock& lock);
// Makes the inventory directory, a lock on a directory above it held, and
// moves the lock onto it. 0 or the error of making it or of locking it.
int make_locked_directory(int wait_ms, InventoryLock& lock);

// Steps 2 to 4 once both temporaries are complete and closed. damaged: the
// load found the old pair damaged. committed tells whether step 2 was
// reached: after a failure the new pair then stands
// (recover_interrupted_save completes it), before it the old one does.
StoreFailure commit_save(const InventoryPaths& paths, std::uint64_t file_length,
                         std::uint64_t disk_length, bool damaged, bool& committed);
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
