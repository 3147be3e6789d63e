#pragma once
// FULL-INV.TLV: what the catalogue knows beyond its records (long names,
// whole paths, whole sizes, counts, free space and the medium each disk was
// taken from; store/beyond_records.h),
// stored beside FILE-INV.TLV and DISK-INV.TLV and saved with them
// (store/further_files.h). docs/full-inv.md gives the format.
//
// The file names the pair it belongs to by the pair's generation
// (store/pair_generation.h) and its records by their places in the pair
// (the nth directory record, the nth file record), so it needs no key of
// its own. It is taken in whole and read in place: fixed records and
// offsets into one string table, every offset checked against the file's
// length before it is used.
//
// No file means nothing beyond the records (every catalogue saved before
// this file existed). A file of another generation was left by a save that
// did not write it (an earlier version saved the pair since): it is not
// used, and the next save replaces it. A file that is not one, or whose
// records point outside it, is damaged: its extras are not used, the load
// says so, and the next save keeps it as FULL-INV.BAK.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_services.h"
#include "store/catalogue.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"

namespace talliver {

inline constexpr const char* FULL_INV_NAME = "FULL-INV.TLV";

// The file's bytes for the catalogue and the generation of the pair saved
// with it; empty when no record has anything beyond it.
std::vector<unsigned char> encode_full_inv(const Inventory& inventory, std::uint64_t generation);

enum class FullInvRead {
    applied,     // its extras stand beside their records now
    other_pair,  // of another generation: not used
    damaged,     // not such a file, or pointing outside itself: not used
};

// Sets the extras of a catalogue just loaded from the pair of generation
// (attached: the file records the load attached, which are the first ones
// of FILE-INV.TLV). Nothing is set unless the whole file is sound.
FullInvRead apply_full_inv(Inventory& inventory, std::span<const unsigned char> bytes,
                           std::uint64_t generation, long attached);

// The load's part (store/further_files.h): reads the file from its start
// and sets its extras as apply_full_inv does, the names left in the block
// they were read into. Unreadable sets error.
FurtherLoad read_full_inv(Inventory& inventory, dos::File& file, std::uint64_t generation,
                          long attached, int& error);

// The same beside the pair's build (FurtherFile::ahead): null where the
// file is not a host file or cannot be opened so.
std::unique_ptr<FurtherAhead> read_full_inv_ahead(const Inventory& inventory,
                                                  std::string_view dos_path,
                                                  const BuildProgress& progress);

// The save's part (store/further_files.h): writes the file into its open
// temporary, synced and closed.
StoreFailure write_full_inv(const Inventory& inventory, std::uint64_t generation, dos::File& file);
// The same, its bytes made beside the pair's writing (FurtherFile::prepare);
// null where no thread can be had.
std::unique_ptr<FurtherPrepared> prepare_full_inv(const Inventory& inventory);

}  // namespace talliver
