// Feeds arbitrary bytes to the load's record tying as a DISK-INV.TLV and a
// FILE-INV.TLV: the first two bytes give the length of the directory part,
// the rest is the file part. Whatever the bytes, the load must neither crash
// nor read outside a record, and every attached file must sit under a
// directory of its own number.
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
    if (build_catalogue(inventory, disks, files, error) != BuildEnd::built) std::abort();
    std::size_t directories = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++directories)
        for (const FileEntry* f = d->files; f; f = f->next)
            if (f->disk != d || f->number != d->number) std::abort();
    if (directories != disk_bytes / sizeof(DiskInvRecord)) std::abort();
    return 0;
}
