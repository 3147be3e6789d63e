// Feeds arbitrary bytes to the load's record tying as a DISK-INV.TLV and a
// FILE-INV.TLV: the first two bytes give the length of the directory part,
// the rest is the file part. Whatever the bytes, the load must neither crash
// nor read outside a record, every attached file must sit under a
// directory of its own number, and the figures of what was left out must
// add up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/inventory_loader.h"
#include "store/inventory_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talliver;
    if (size < 2) return 0;
    std::size_t disk_bytes = static_cast<std::size_t>(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (disk_bytes > size) disk_bytes = size;
    Inventory inventory;
    MemorySource disks(std::span(data, disk_bytes));
    MemorySource files(std::span(data + disk_bytes, size - disk_bytes));
    int error = 0;
    LoadFigures figures;
    if (build_catalogue(inventory, disks, files, error, {}, figures) != BuildEnd::built)
        std::abort();
    std::size_t directories = 0;
    long disagreeing = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++directories) {
        std::size_t count = 0;
        for (const FileEntry* f = d->files; f; f = f->next, ++count)
            if (f->disk != d || f->number != d->number) std::abort();
        if (d->file_count != stored_file_count(count)) ++disagreeing;
    }
    if (directories != disk_bytes / sizeof(DiskInvRecord)) std::abort();
    if (figures.files_attached != static_cast<long>(inventory.file_entries()) ||
        figures.file_records != static_cast<long>((size - disk_bytes) / sizeof(FileInvRecord)) ||
        figures.directories != static_cast<long>(directories) ||
        figures.counts_disagreeing != disagreeing || figures.files_left_out() < 0)
        std::abort();
    return 0;
}
