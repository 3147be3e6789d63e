#include "store/further_files.h"

#include <vector>

#include "store/beyond_records.h"
#include "store/full_inv_file.h"

namespace talliver {

namespace {

FurtherLoad take_full_inv(Inventory& inventory, std::span<const unsigned char> bytes,
                          std::uint64_t generation, long attached) {
    switch (apply_full_inv(inventory, bytes, generation, attached)) {
    case FullInvRead::applied:
        return FurtherLoad::taken;
    case FullInvRead::other_pair:
        return FurtherLoad::other_pair;
    case FullInvRead::damaged:
        break;
    }
    return FurtherLoad::damaged;
}

bool full_inv_has_any(const Inventory& inventory) {
    return !inventory.beyond->empty();
}

constexpr FurtherFile FURTHER[] = {
    {FULL_INV_NAME, full_inv_has_any, write_full_inv, take_full_inv},
};

}  // namespace

FurtherLoad read_whole(const std::string& path, std::vector<unsigned char>& bytes, int& error) {
    dos::File file = dos::open_file(path, dos::OpenMode::read_binary, error);
    if (!file.is_open())
        return error == dos::ERR_FILE_NOT_FOUND || error == dos::ERR_PATH_NOT_FOUND
                   ? FurtherLoad::absent
                   : FurtherLoad::unreadable;
    const long length = file.length();
    if (length < 0) {
        error = file.error();
        return FurtherLoad::unreadable;
    }
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const long n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            error = file.error() ? file.error() : dos::ERR_INVALID;
            return FurtherLoad::unreadable;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return FurtherLoad::taken;
}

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
        std::vector<unsigned char> bytes;
        int error = 0;
        const FurtherLoad read = read_whole(sources.further[i], bytes, error);
        if (read == FurtherLoad::absent) continue;
        if (read == FurtherLoad::unreadable) {
            outcome.unreadable = files[i].name;
            outcome.error = error;
            continue;
        }
        if (files[i].take(inventory, bytes, generation, attached) == FurtherLoad::damaged)
            outcome.damaged = files[i].name;
    }
    return outcome;
}

}  // namespace talliver
