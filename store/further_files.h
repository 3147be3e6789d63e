#pragma once
// Files beside the pair that join its save: each is written into its own
// temporary (NAME.NEW) after the pair's temporaries, with the pair's
// generation in it (store/pair_generation.h); the commit moves it into
// place with the pair (inventory_commit.h, step 3, after DISK-INV), the old
// one to NAME.BAK; an uncommitted save's temporary goes with the pair's.
// So a kill at any moment leaves the pair and every file beside it from
// one save, or a file the generation shows to be of another pair.
//
// To join, a file adds an entry to further_files() (store/further_files.cpp):
// its name, how it is written, and how a load takes it up. FULL-INV.TLV
// (store/full_inv_file.h) is the first. The search index is not one: it
// holds nothing the pair and FULL-INV.TLV do not, so it is written after
// the commit, by its own rename, and a failure there costs no save
// (find/find_index.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver {

// What a load made of a file beside the pair.
enum class FurtherLoad {
    absent,      // no such file: nothing beyond the records
    taken,       // taken up
    other_pair,  // of another generation: left unused, replaced by the next save
    damaged,     // not sound: left unused, kept as NAME.BAK by the next save
    unreadable,  // could not be read (error set)
};

struct FurtherFile {
    const char* name;  // "FULL-INV.TLV": its temporary and backup share the base
    // False when the catalogue has nothing for it: no temporary is made,
    // and the commit moves an old file to its backup.
    bool (*has_any)(const Inventory& inventory);
    // Writes the file for the catalogue saved as the pair of generation
    // into its open temporary, synced and closed.
    StoreFailure (*write)(const Inventory& inventory, std::uint64_t generation, dos::File& file);
    // Takes the file up, read from its start, for a catalogue just loaded
    // from the pair of generation, whose first attached file records found
    // their directory (unreadable sets error). It reads the file itself, so
    // that what it keeps can stay in the buffers it was read into.
    FurtherLoad (*take)(Inventory& inventory, dos::File& file, std::uint64_t generation,
                        long attached, int& error);
};

std::span<const FurtherFile> further_files();

// The further files' temporaries for a save whose pair has generation,
// written after the pair's and before the commit. On a failure the ones
// written go again (discard_save does it).
StoreFailure write_further_temporaries(const Inventory& inventory, const InventoryPaths& paths,
                                       std::uint64_t generation);

// What one load made of the further files, for the load to tell.
struct FurtherOutcome {
    const char* damaged = nullptr;  // the name of one that is damaged
    const char* unreadable = nullptr;
    int error = 0;
};

// Takes up every further file for a catalogue just loaded from the pair
// of generation; sources give where each stands now (LoadSources).
FurtherOutcome load_further_files(Inventory& inventory, const LoadSources& sources,
                                  std::uint64_t generation, long attached);

}  // namespace talliver
