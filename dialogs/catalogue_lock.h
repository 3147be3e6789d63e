#pragma once
// One writer per catalogue. The first program to open a catalogue holds its
// directory (the one of FILE-INV.TLV) locked until it ends, through
// lock_directory of console/dos_services.h; a program that finds it held
// reads the catalogue as it stands and saves nothing, so that two programs
// never replace each other's disks. A drive that cannot lock (a disk image,
// a filesystem without locks) is used as before, unlocked.
//
// A first run whose inventory directory does not exist yet holds the
// nearest directory above it that exists, and moves the lock onto the
// directory when its first save makes it, before anything is written there.
//
// The save also checks that the pair on the disk is still the one loaded
// (a drive that cannot lock, a directory made by hand meanwhile): when it
// is not, the run's catalogue goes to a pair of its own beside it.
//
// Call order: claim_catalogue before the load; may_save_catalogue before
// the save question and again, making a missing directory, before the
// first file is written.

#include "store/inventory_commit.h"

namespace talliver {

// Locks the catalogue's directory for the rest of the run (no wait). When
// another program holds it, the run is read-only from now on.
void claim_catalogue(const char* file_inv_path);
// True when another program held the catalogue's directory at the start:
// this run never replaces the stored pair (reports and the export still
// write their own files).
bool catalogue_read_only();
// Before a save into the directory of file_inv_path: true when this run may
// replace the pair there. A directory not held yet (missing at the start, or
// another one the settings dialog named) is locked now. A missing one is
// made first when make_error is given (0 or the error of making it, for the
// open that fails after it to report); without it, true. False when the run
// is read-only or another program holds the directory.
bool may_save_catalogue(const char* file_inv_path, int* make_error = nullptr);
// What the load found, kept for the save (pair_still_loaded).
void remember_loaded_pair(const LoadedPair& loaded);
const LoadedPair& loaded_pair();
// Gives the claim up and forgets it (tests; a run keeps it to the end).
void release_catalogue();

// The in-use notice on the load screen (rows IN_USE_ROW and the one below,
// from LOAD_NOTICE_COL, error attribute); the caller waits for the key.
inline constexpr int IN_USE_ROW = 16;
inline constexpr int LOAD_NOTICE_COL = 2;
void draw_in_use_notice();

// The in-use notice's lines.
inline constexpr const char* IN_USE_LINE = "The catalogue is in use by another TALLIVER.";
inline constexpr const char* IN_USE_READ_ONLY_LINE =
    "Reports and the export work; changes made in this run are not saved.";
// Where the save question would stand when nothing may be saved.
inline constexpr const char* SAVE_REFUSED_LINE =
    "Not saved: another TALLIVER is using this catalogue.";
// Where the save question would stand when the stored pair changed since the
// load; the second line names the pair the run's catalogue went to.
inline constexpr const char* PAIR_CHANGED_LINE = "Not saved over: the catalogue changed on disk.";
inline constexpr const char* KEPT_ASIDE_FORMAT = "This run's disks are in %s and %s.";
inline constexpr const char* NOT_KEPT_ASIDE_LINE = "This run's disks could not be kept.";

}  // namespace talliver
