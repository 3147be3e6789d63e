// Feeds arbitrary bytes to the reader of FULL-INV.TLV, over a small
// catalogue taken through the scan's sink: two disks, three directories,
// four files. The generation is read from the bytes, so that every check
// behind it sees them. Whatever the bytes, the reader must neither crash nor
// read outside them, and what it applied must save and load again to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "store/catalogue_sink.h"
#include "store/full_inv_file.h"
#include "store/stored_integers.h"

namespace {

using namespace talliver;

void take_disk(Inventory& inventory, const char* name, bool with_subdirectory) {
    CatalogueSink sink(inventory);
    DiskFacts facts{};
    std::snprintf(facts.disk_name, sizeof facts.disk_name, "%-11s", name);
    std::strcpy(facts.date_taken, "01/02/27");
    std::snprintf(facts.description, sizeof facts.description, "%-30s", "");
    if (!sink.disk_begins(facts.disk_name) || !sink.directory_begins({}, facts, {})) std::abort();
    FileEntry work{};
    for (const char* file : {"A       .TXT", "B       .TXT"}) {
        std::memcpy(work.file_name, file, sizeof work.file_name);
        if (!sink.file(work, {})) std::abort();
    }
    sink.directory_ends();
    if (!with_subdirectory) return;
    if (!sink.directory_begins("SUB", facts, {})) std::abort();
    sink.directory_ends();
}

void fill(Inventory& inventory) {
    take_disk(inventory, "ALPHA", true);
    take_disk(inventory, "BETA", false);
    renumber(inventory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    const std::uint64_t generation = size >= 24 ? get64(data + 16) : 0;
    Inventory inventory;
    fill(inventory);
    if (apply_full_inv(inventory, bytes, generation, 4) != FullInvRead::applied) return 0;
    const std::vector<unsigned char> saved = encode_full_inv(inventory, generation);
    Inventory again;
    fill(again);
    if (!saved.empty() && apply_full_inv(again, saved, generation, 4) != FullInvRead::applied)
        std::abort();
    if (encode_full_inv(again, generation) != saved) std::abort();
    return 0;
}
