#include "store/further_files.h"

#include <vector>

#include "store/beyond_records.h"
#include "store/full_inv_file.h"

namespace talliver {

namespace {

bool full_inv_has_any(const Inventory& inventory) {
    return !inventory.beyond->empty();
}

constexpr FurtherFile FURTHER[] = {
    {FULL_INV_NAME, full_inv_has_any, write_full_inv, read_full_inv},
};

}  // namespace

std::span<const FurtherFile> further_files() {
    return FURTHER;
}

StoreFailure write_further_temporaries(const Inventory& inventory, const InventoryPaths& paths,
                                       std::uint64_t generation) {
    const std::span<const FurtherFile> files = further_files();
    for (std::size_t i = 0; i < files.size() && i < paths.further.size(); ++i) {
        if (!files[i].has_any(inventory)) continue;
        dos::File file;
        if (int error = open_temporary(file, paths.further[i].temporary))
            return {files[i].name, error};
        if (const StoreFailure failure = files[i].write(inventory, generation, file); failure.file)
            return failure;
    }
    return {};
}

FurtherOutcome load_further_files(Inventory& inventory, const LoadSources& sources,
                                  std::uint64_t generation, long attached) {
    FurtherOutcome outcome;
    const std::span<const FurtherFile> files = further_files();
    for (std::size_t i = 0; i < files.size() && i < sources.further.size(); ++i) {
        int error = 0;
        dos::File file = dos::open_file(sources.further[i], dos::OpenMode::read_binary, error);
        if (!file.is_open() &&
            (error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND))
            continue;  // none: nothing beyond the records
        const FurtherLoad read = file.is_open()
                                     ? files[i].take(inventory, file, generation, attached, error)
                                     : FurtherLoad::unreadable;
        if (read == FurtherLoad::unreadable) {
            outcome.unreadable = files[i].name;
            outcome.error = error;
        } else if (read == FurtherLoad::damaged) {
            outcome.damaged = files[i].name;
        }
    }
    return outcome;
}

}  // namespace talliver
