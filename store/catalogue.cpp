#include "store/catalogue.h"

#include "console/dos_services.h"
#include "store/record_pool.h"

namespace talliver {

class RecordStore {
public:
    RecordPool<DiskEntry> disks;
    RecordPool<FileEntry> files;
    // Where the last append ended, so that a load does not walk the list per
    // record; cleared whenever a directory record is freed.
    DiskEntry* tail_hint = nullptr;
};

namespace {

bool memory_allows(std::size_t bytes) { return dos::free_memory() >= bytes; }

}  // namespace

Inventory::Inventory() : store(std::make_unique<RecordStore>()) {}

Inventory::~Inventory() {
    dos::account_memory(-static_cast<std::int64_t>(bytes_held()));
}

DiskEntry* Inventory::make_disk_entry() {
    if (!memory_allows(sizeof(DiskEntry))) return nullptr;
    dos::account_memory(sizeof(DiskEntry));
    return store->disks.allocate();
}

void Inventory::free_disk_entry(DiskEntry* entry) {
    FileEntry* file = entry->files;
    while (file) {
        FileEntry* next = file->next;
        store->files.release(file);
        dos::account_memory(-static_cast<std::int64_t>(sizeof(FileEntry)));
        file = next;
    }
    store->tail_hint = nullptr;
    store->disks.release(entry);
    dos::account_memory(-static_cast<std::int64_t>(sizeof(DiskEntry)));
}

std::size_t Inventory::disk_entries() const { return store->disks.live(); }
std::size_t Inventory::file_entries() const { return store->files.live(); }
std::size_t Inventory::bytes_held() const {
    return disk_entries() * sizeof(DiskEntry) + file_entries() * sizeof(FileEntry);
}

int compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned ca = static_cast<unsigned char>(*a);
        unsigned cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

FileEntry* insert_file(Inventory& inventory, const FileEntry& file_template, bool first,
                       DiskEntry* disk) {
    if (!memory_allows(sizeof(FileEntry))) return nullptr;
    dos::account_memory(sizeof(FileEntry));
    FileEntry* entry = inventory.store->files.allocate();
    *entry = file_template;
    entry->next = nullptr;
    entry->next_by_name = nullptr;
    if (first || !disk->files) {
        disk->files = entry;
        return entry;
    }
    FileEntry* head = disk->files;
    if (compare_nocase(entry->file_name, head->file_name) < 0) {
        entry->next = head;
        disk->files = entry;
        return entry;
    }
    FileEntry* before = head;
    while (before->next && compare_nocase(before->next->file_name, entry->file_name) < 0)
        before = before->next;
    entry->next = before->next;
    before->next = entry;
    return entry;
}

void append_disk_entry(Inventory& inventory, DiskEntry* entry) {
    entry->next = nullptr;
    if (!inventory.first_disk) {
        inventory.first_disk = entry;
        inventory.store->tail_hint = entry;
        return;
    }
    DiskEntry* last = inventory.store->tail_hint ? inventory.store->tail_hint : inventory.first_disk;
    while (last->next) last = last->next;
    last->next = entry;
    inventory.store->tail_hint = entry;
}

namespace {

int compare_disk_key(const DiskEntry* a, const DiskEntry* b) {
    int c = compare_nocase(a->disk_name, b->disk_name);
    return c != 0 ? c : compare_nocase(a->subdir, b->subdir);
}

}  // namespace

void place_disk_entry(Inventory& inventory, DiskEntry* entry) {
    entry->next = nullptr;
    DiskEntry* head = inventory.first_disk;
    if (!head) {
        inventory.first_disk = entry;
        return;
    }
    int c = compare_disk_key(entry, head);
    if (c < 0) {
        entry->next = head;
        inventory.first_disk = entry;
        return;
    }
    DiskEntry* before = head;
    while (before->next && compare_disk_key(before->next, entry) < 0) before = before->next;
    entry->next = before->next;
    before->next = entry;
}

void renumber(Inventory& inventory) {
    std::uint16_t counter = 1;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next, ++counter) {
        d->number = counter;
        for (FileEntry* f = d->files; f; f = f->next) f->number = counter;
    }
}

void remove_disk(Inventory& inventory, const char* name) {
    DiskEntry* before = nullptr;
    DiskEntry* current = inventory.first_disk;
    while (current && compare_nocase(current->disk_name, name) != 0) {
        before = current;
        current = current->next;
    }
    while (current && compare_nocase(current->disk_name, name) == 0) {
        DiskEntry* next = current->next;
        if (before)
            before->next = next;
        else
            inventory.first_disk = next;
        inventory.free_disk_entry(current);
        current = next;
    }
}

}  // namespace talliver
