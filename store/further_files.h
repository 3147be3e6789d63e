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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_services.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"
#include "store/inventory_loader.h"

namespace talliver {

// What a load made of a file beside the pair.
enum class FurtherLoad {
    absent,      // no such file: nothing beyond the records
    taken,       // taken up
    other_pair,  // of another generation: left unused, replaced by the next save
    damaged,     // not sound: left unused, kept as NAME.BAK by the next save
    unreadable,  // could not be read (error set)
};

// A further file taken up on a second thread beside the pair's build
// (FurtherFile::ahead): read and checked while the records are built, and
// tied to each directory as the build finishes it.
class FurtherAhead {
public:
    virtual ~FurtherAhead() = default;
    // After a build that ended built, its progress ended: waits for the
    // second thread and gives what take would have made of the file, the
    // catalogue set as take would have set it; nothing when it is to be
    // taken the ordinary way after all.
    virtual std::optional<FurtherLoad> finish(Inventory& inventory, std::uint64_t generation,
                                              long attached, int& error) = 0;
};

// A further file's bytes made on a second thread while the pair is
// written (FurtherFile::prepare), written once the pair's generation is
// known.
class FurtherPrepared {
public:
    virtual ~FurtherPrepared() = default;
    // As FurtherFile::write, for the catalogue it was made from.
    virtual StoreFailure write(std::uint64_t generation, dos::File& file) = 0;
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
    // Starts taking the file at dos_path up beside the build of the empty
    // catalogue inventory, which progress follows; null where it cannot
    // (the file is not a host file, or there is none).
    std::unique_ptr<FurtherAhead> (*ahead)(const Inventory& inventory, std::string_view dos_path,
                                           const BuildProgress& progress);
    // Starts making the file's bytes for a catalogue that has something for
    // it, which must not change until they are written.
    std::unique_ptr<FurtherPrepared> (*prepare)(const Inventory& inventory);
};

std::span<const FurtherFile> further_files();

// The further files' temporaries for a save whose pair has generation,
// written after the pair's and before the commit. On a failure the ones
// written go again (discard_save does it).
StoreFailure write_further_temporaries(const Inventory& inventory, const InventoryPaths& paths,
                                       std::uint64_t generation);

// The further files of one save, made beside the pair's writing where there
// is a second processor for it; written as write_further_temporaries writes
// them, to the same bytes. The catalogue must not change while it stands.
//
//     FurtherSaves further(inventory);               // before the pair is written
//     ... write_temporaries(inventory, ...) ...
//     failure = further.write_temporaries(paths, generation);
class FurtherSaves {
public:
    explicit FurtherSaves(const Inventory& inventory);
    ~FurtherSaves();
    FurtherSaves(const FurtherSaves&) = delete;
    FurtherSaves& operator=(const FurtherSaves&) = delete;
    StoreFailure write_temporaries(const InventoryPaths& paths, std::uint64_t generation);

private:
    const Inventory& inventory_;
    std::vector<std::unique_ptr<FurtherPrepared>> prepared_;  // null: written in its turn
};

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

// The further files of one load, taken up beside the pair's build where
// there is a second processor for it (the same outcome as
// load_further_files after the build, sooner):
//
//     FurtherLoads further(inventory, sources);     // before the build
//     watch.progress = further.progress();
//     ... build_catalogue(inventory, ..., watch, figures) ...
//     outcome = further.finish(inventory, figures.generation, figures.files_attached);
//
// A load whose build does not end built drops it unfinished: what the
// second thread made goes with it.
class FurtherLoads {
public:
    FurtherLoads(const Inventory& inventory, const LoadSources& sources);
    ~FurtherLoads();
    FurtherLoads(const FurtherLoads&) = delete;
    FurtherLoads& operator=(const FurtherLoads&) = delete;
    // What the build tells of its directories; null when nothing goes ahead.
    BuildProgress* progress() { return started_ ? &progress_ : nullptr; }
    // After a build that ended built.
    FurtherOutcome finish(Inventory& inventory, std::uint64_t generation, long attached);

private:
    LoadSources sources_;
    BuildProgress progress_;
    bool started_ = false;
    // Destroyed first, while progress_ stands.
    std::vector<std::unique_ptr<FurtherAhead>> ahead_;
};

}  // namespace talliver
