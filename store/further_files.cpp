#include "store/further_files.h"

#include <vector>

#include "console/dos_services.h"
#include "store/beyond_records.h"
#include "store/full_inv_file.h"

namespace talliver {

namespace {

bool full_inv_has_any(const Inventory& inventory) {
    return !inventory.beyond->empty();
}

void note_further_load(const FurtherFile& further, FurtherLoad read, int error,
                       FurtherOutcome& outcome) {
    if (read == FurtherLoad::unreadable) {
        outcome.unreadable = further.name;
        outcome.error = error;
    } else if (read == FurtherLoad::damaged) {
        outcome.damaged = further.name;
    }
}

constexpr FurtherFile FURTHER[] = {
    {FULL_INV_NAME, full_inv_has_any, write_full_inv, read_full_inv, read_full_inv_ahead,
     prepare_full_inv},
};

// Takes the further file i up from where sources say it stands, into outcome.
void take_further_file(Inventory& inventory, const LoadSources& sources, std::size_t i,
                       std::uint64_t generation, long attached, FurtherOutcome& outcome) {
    const FurtherFile& further = further_files()[i];
    int error = 0;
    dos::File file = dos::open_file(sources.further[i], dos::OpenMode::read_binary, error);
    if (!file.is_open() && (error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND))
        return;  // none: nothing beyond the records
    const FurtherLoad read = file.is_open()
                                 ? further.take(inventory, file, generation, attached, error)
                                 : FurtherLoad::unreadable;
    note_further_load(further, read, error, outcome);
}

}  // namespace

std::span<const FurtherFile> further_files() {
    return FURTHER;
}

namespace {

// Writes the further file i into its temporary: its prepared bytes, or
// made now.
StoreFailure write_further_temporary(const Inventory& inventory, const InventoryPaths& paths,
                                     std::size_t i, std::uint64_t generation,
                                     FurtherPrepared* prepared) {
    const FurtherFile& further = further_files()[i];
    if (!further.has_any(inventory)) return {};
    dos::File file;
    if (int error = open_temporary(file, paths.further[i].temporary)) return {further.name, error};
    return prepared ? prepared->write(generation, file)
                    : further.write(inventory, generation, file);
}

}  // namespace

StoreFailure write_further_temporaries(const Inventory& inventory, const InventoryPaths& paths,
                                       std::uint64_t generation) {
    for (std::size_t i = 0; i < further_files().size() && i < paths.further.size(); ++i)
        if (const StoreFailure failure =
                write_further_temporary(inventory, paths, i, generation, nullptr);
            failure.file)
            return failure;
    return {};
}

FurtherSaves::FurtherSaves(const Inventory& inventory) : inventory_(inventory) {
    // On one processor the bytes are made as each file is written.
    if (dos::usable_processors() < 2) return;
    for (const FurtherFile& further : further_files())
        prepared_.push_back(
            further.prepare && further.has_any(inventory) ? further.prepare(inventory) : nullptr);
}

FurtherSaves::~FurtherSaves() = default;

StoreFailure FurtherSaves::write_temporaries(const InventoryPaths& paths,
                                             std::uint64_t generation) {
    for (std::size_t i = 0; i < further_files().size() && i < paths.further.size(); ++i)
        if (const StoreFailure failure =
                write_further_temporary(inventory_, paths, i, generation,
                                        i < prepared_.size() ? prepared_[i].get() : nullptr);
            failure.file)
            return failure;
    return {};
}

FurtherOutcome load_further_files(Inventory& inventory, const LoadSources& sources,
                                  std::uint64_t generation, long attached) {
    FurtherOutcome outcome;
    for (std::size_t i = 0; i < further_files().size() && i < sources.further.size(); ++i)
        take_further_file(inventory, sources, i, generation, attached, outcome);
    return outcome;
}

FurtherLoads::FurtherLoads(const Inventory& inventory, const LoadSources& sources)
    : sources_(sources) {
    // On one processor a second thread would only take turns with the
    // build: everything is taken after it, as load_further_files does.
    if (dos::usable_processors() < 2 || inventory.first_disk || !inventory.beyond->empty()) return;
    const std::span<const FurtherFile> files = further_files();
    for (std::size_t i = 0; i < files.size() && i < sources_.further.size(); ++i) {
        ahead_.push_back(files[i].ahead ? files[i].ahead(inventory, sources_.further[i], progress_)
                                        : nullptr);
        started_ = started_ || ahead_.back();
    }
}

FurtherLoads::~FurtherLoads() {
    progress_.end();
}

FurtherOutcome FurtherLoads::finish(Inventory& inventory, std::uint64_t generation, long attached) {
    progress_.end();
    FurtherOutcome outcome;
    for (std::size_t i = 0; i < further_files().size() && i < sources_.further.size(); ++i) {
        int error = 0;
        const std::optional<FurtherLoad> read =
            i < ahead_.size() && ahead_[i]
                ? ahead_[i]->finish(inventory, generation, attached, error)
                : std::nullopt;
        if (read)
            note_further_load(further_files()[i], *read, error, outcome);
        else
            take_further_file(inventory, sources_, i, generation, attached, outcome);
    }
    ahead_.clear();
    return outcome;
}

}  // namespace talliver
