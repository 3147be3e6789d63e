#pragma once
// Step 1 of a save (inventory_commit.h): the whole catalogue written into the
// two open temporaries, in catalogue order, in large blocks, then synced and
// closed. The save dialogue opens them and commits them after. The records
// are numbered on the way, as renumber (store/catalogue.h) numbers them, so a
// save needs no pass of its own for that.

#include <cstdint>
#include <string>

#include "console/dos_services.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver {

// Both temporaries complete, synced and closed, with their lengths; or the
// failure, naming the file ("FILE-INV.TLV" or "DISK-INV.TLV") and the error.
// block_written, when not null, is called after each block reaches a file.
StoreFailure write_temporaries(Inventory& inventory, dos::File& file_inv, dos::File& disk_inv,
                               std::uint64_t& file_length, std::uint64_t& disk_length,
                               void (*block_written)() = nullptr);
// The same, giving also the generation of the pair written
// (store/pair_generation.h), which the files beside it are written with.
StoreFailure write_temporaries(Inventory& inventory, dos::File& file_inv, dos::File& disk_inv,
                               std::uint64_t& file_length, std::uint64_t& disk_length,
                               std::uint64_t& generation, void (*block_written)() = nullptr);

// A catalogue that must not replace the stored pair (the pair changed since
// it was loaded) written to a pair of its own beside it: FILE-INV.001 and
// DISK-INV.001, or the next number neither of whose files exists. The names
// it got (without the directory), or the failure.
struct AsidePair {
    std::string file_inv;
    std::string disk_inv;
};
StoreFailure save_aside(Inventory& inventory, const InventoryPaths& paths, AsidePair& aside);

}  // namespace talliver
