#include "store/catalogue.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "store/beyond_records.h"
#include "store/list_index.h"
#include "store/packed_text.h"
#include "store/record_pool.h"

namespace talliver {

namespace {

using NameKey = NameOrderKey;

// Every record's name ends by its 13th byte, so its first 12 are the name.
inline NameKey name_key(const char (&name)[sizeof FileEntry::file_name]) {
    return name_order_key(name);
}

struct KeyedFile {
    NameKey key;
    std::uint32_t made;  // its place among the files made
};

// A directory's (disk_name, subdir) as one string that orders as the pair does.
std::string disk_key(const DiskEntry* d) {
    std::string k;
    k.reserve(sizeof d->disk_name + sizeof d->subdir);
    for (const char* p = d->disk_name; *p; ++p) k += ascii_upper(*p);
    k += '\0';
    for (const char* p = d->subdir; *p; ++p) k += ascii_upper(*p);
    return k;
}

std::string disk_name_prefix(const char* name, char last) {
    std::string k;
    for (const char* p = name; *p; ++p) k += ascii_upper(*p);
    k += last;
    return k;
}

int compare_disk_key(const DiskEntry* a, const DiskEntry* b) {
    int c = compare_nocase(a->disk_name, b->disk_name);
    return c != 0 ? c : compare_nocase(a->subdir, b->subdir);
}

// The walk itself, for lists that are not in order (a hand-made stored file):
// the index needs an ordered list to find the same place.
template <typename Node, typename Less> void insert_by_walk(Node*& head, Node* node, Less less) {
    if (less(node, head)) {
        node->next = head;
        head = node;
        return;
    }
    Node* before = head;
    while (before->next && less(before->next, node)) before = before->next;
    node->next = before->next;
    before->next = node;
}

}  // namespace

class RecordStore {
public:
    RecordPool<DiskEntry> disks;
    RecordPool<FileEntry> files;

    // File records whose memory is counted already (prepay_file_memory).
    std::size_t prepaid_files = 0;

    // Where the last append ended, so that a load does not walk the list per
    // record; cleared whenever a directory record is freed.
    DiskEntry* tail_hint = nullptr;

    // The files list being filled: one directory at a time (a scan or a load).
    ListIndex<FileEntry, NameKey> file_index;
    DiskEntry* file_index_disk = nullptr;
    // link_files' records with their keys, their places and their contents
    // in name order, kept from one directory to the next.
    std::vector<KeyedFile> link_scratch;
    std::vector<FileEntry*> place_scratch;
    std::vector<FileEntry> move_scratch;

    // The catalogue order, built on the first placement and kept through
    // placements and removals; an append (the load) drops it.
    enum class DiskIndex { none, valid, unordered };
    ListIndex<DiskEntry, std::string> disk_index;
    DiskIndex disk_index_state = DiskIndex::none;

    void drop_disk_index() {
        if (disk_index_state != DiskIndex::none) disk_index.clear();
        disk_index_state = DiskIndex::none;
    }

    void release(Inventory& inventory, DiskEntry* entry) {
        if (file_index_disk == entry) {
            file_index.clear();
            file_index_disk = nullptr;
        }
        tail_hint = nullptr;
        BeyondRecords& beyond = *inventory.beyond;
        if (!beyond.directories.empty()) beyond.forget(entry);
        const bool files_beyond = !beyond.files.empty();
        FileEntry* file = entry->files;
        while (file) {
            FileEntry* next = file->next;
            if (files_beyond) beyond.forget(file);
            files.release(file);
            dos::account_memory(-static_cast<std::int64_t>(sizeof(FileEntry)));
            file = next;
        }
        disks.release(entry);
        dos::account_memory(-static_cast<std::int64_t>(sizeof(DiskEntry)));
    }
};

namespace {

bool memory_allows(std::size_t bytes) {
    return dos::free_memory() >= bytes;
}

}  // namespace

Inventory::Inventory()
    : store(std::make_unique<RecordStore>()), beyond(std::make_unique<BeyondRecords>()) {}

Inventory::~Inventory() {
    settle_file_memory(*this);
    dos::account_memory(-static_cast<std::int64_t>(bytes_held() + beyond->bytes_held()));
}

DiskEntry* Inventory::make_disk_entry() {
    if (!memory_allows(sizeof(DiskEntry))) return nullptr;
    dos::account_memory(sizeof(DiskEntry));
    return store->disks.allocate();
}

void Inventory::free_disk_entry(DiskEntry* entry) {
    // The caller changed the list by hand: the catalogue index no longer holds.
    store->drop_disk_index();
    store->release(*this, entry);
}

std::size_t Inventory::disk_entries() const {
    return store->disks.live();
}
std::size_t Inventory::file_entries() const {
    return store->files.live();
}
std::size_t Inventory::bytes_held() const {
    return disk_entries() * sizeof(DiskEntry) + file_entries() * sizeof(FileEntry);
}

int compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned ca = ascii_upper(static_cast<unsigned char>(*a));
        unsigned cb = ascii_upper(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

namespace {

// A zero-filled file record, linked to nothing, with the memory it takes
// counted: null when the memory is not there.
FileEntry* new_blank_file(Inventory& inventory) {
    RecordStore& s = *inventory.store;
    if (s.prepaid_files) {
        --s.prepaid_files;
    } else {
        if (!memory_allows(sizeof(FileEntry))) return nullptr;
        dos::account_memory(sizeof(FileEntry));
    }
    return s.files.allocate();
}

// A file record made from the template, linked to nothing and its name
// ended, with the memory it takes counted: null when the memory is not there.
FileEntry* new_file_entry(Inventory& inventory, const FileEntry& file_template) {
    FileEntry* entry = new_blank_file(inventory);
    if (!entry) return nullptr;
    *entry = file_template;
    entry->next = nullptr;
    entry->file_name[12] = '\0';
    return entry;
}

}  // namespace

FileEntry* insert_file(Inventory& inventory, const FileEntry& file_template, bool first,
                       DiskEntry* disk) {
    FileEntry* entry = new_file_entry(inventory, file_template);
    if (!entry) return nullptr;
    RecordStore& s = *inventory.store;

    if (first || !disk->files) {
        disk->files = nullptr;
        s.file_index.clear();
        s.file_index_disk = disk;
    } else if (s.file_index_disk != disk) {
        s.file_index_disk = nullptr;
        if (!s.file_index.build(disk->files,
                                [](const FileEntry* f) { return name_key(f->file_name); })) {
            insert_by_walk(disk->files, entry, [](const FileEntry* a, const FileEntry* b) {
                return compare_nocase(a->file_name, b->file_name) < 0;
            });
            return entry;
        }
        s.file_index_disk = disk;
    }
    s.file_index.insert(disk->files, entry, name_key(entry->file_name));
    return entry;
}

FileEntry* make_file(Inventory& inventory, const FileEntry& file_template) {
    return new_file_entry(inventory, file_template);
}

void link_files(Inventory& inventory, DiskEntry* disk, std::span<FileEntry*> made) {
    RecordStore& s = *inventory.store;
    disk->files = nullptr;
    if (s.file_index_disk == disk) {
        s.file_index.clear();
        s.file_index_disk = nullptr;
    }
    std::vector<KeyedFile>& keyed = s.link_scratch;
    keyed.clear();
    keyed.reserve(made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        keyed.push_back({name_key(made[i]->file_name), static_cast<std::uint32_t>(i)});
    std::sort(keyed.begin(), keyed.end(),
              [](const KeyedFile& a, const KeyedFile& b) { return a.key < b.key; });
    const bool distinct =
        std::adjacent_find(keyed.begin(), keyed.end(), [](const KeyedFile& a, const KeyedFile& b) {
            return !(a.key < b.key);
        }) == keyed.end();
    if (distinct) {
        // Each insert puts a name in front of the first greater one: with no
        // two names equal, the list ends in name order, whatever order the
        // names came in. The records take that order in memory too, in the
        // places they were made at: they were made in the order the medium
        // listed them, and every later walk along the list (the save's
        // writer, the side file, the search index, the reports) would
        // otherwise wait on memory once a file.
        std::vector<FileEntry*>& places = s.place_scratch;
        places.assign(made.begin(), made.end());
        if (!std::is_sorted(places.begin(), places.end(), std::less<>()))
            std::sort(places.begin(), places.end(), std::less<>());
        std::vector<FileEntry>& moved = s.move_scratch;
        moved.resize(made.size());
        for (std::size_t j = 0; j < keyed.size(); ++j) moved[j] = *made[keyed[j].made];
        FileEntry** link = &disk->files;
        for (std::size_t j = 0; j < keyed.size(); ++j) {
            FileEntry* place = places[j];
            *place = moved[j];
            made[keyed[j].made] = place;
            *link = place;
            link = &place->next;
        }
        *link = nullptr;
        return;
    }
    // Equal names (a damaged directory): where each goes depends on the
    // order they came in, so each is inserted by the rule in its turn.
    s.file_index.clear();
    for (FileEntry* f : made) {
        f->next = nullptr;
        s.file_index.insert(disk->files, f, name_key(f->file_name));
    }
    s.file_index.clear();
}

FileEntry* append_file(Inventory& inventory, DiskEntry* disk, FileEntry*& tail) {
    FileEntry* entry = new_blank_file(inventory);
    if (!entry) return nullptr;
    RecordStore& s = *inventory.store;
    // The list changed behind the index: a later insert_file rebuilds it.
    if (s.file_index_disk == disk) {
        s.file_index.clear();
        s.file_index_disk = nullptr;
    }
    entry->disk = disk;
    if (tail)
        tail->next = entry;
    else
        disk->files = entry;
    tail = entry;
    return entry;
}

bool prepay_file_memory(Inventory& inventory, std::size_t count) {
    const std::size_t bytes = count * sizeof(FileEntry);
    if (!memory_allows(bytes)) return false;
    dos::account_memory(static_cast<std::int64_t>(bytes));
    inventory.store->prepaid_files += count;
    return true;
}

void settle_file_memory(Inventory& inventory) {
    RecordStore& s = *inventory.store;
    if (!s.prepaid_files) return;
    dos::account_memory(-static_cast<std::int64_t>(s.prepaid_files * sizeof(FileEntry)));
    s.prepaid_files = 0;
}

void append_disk_entry(Inventory& inventory, DiskEntry* entry) {
    RecordStore& s = *inventory.store;
    s.drop_disk_index();
    entry->next = nullptr;
    if (!inventory.first_disk) {
        inventory.first_disk = entry;
        s.tail_hint = entry;
        return;
    }
    DiskEntry* last = s.tail_hint ? s.tail_hint : inventory.first_disk;
    while (last->next) last = last->next;
    last->next = entry;
    s.tail_hint = entry;
}

void place_disk_entry(Inventory& inventory, DiskEntry* entry) {
    RecordStore& s = *inventory.store;
    using State = RecordStore::DiskIndex;
    entry->next = nullptr;
    s.tail_hint = nullptr;
    if (!inventory.first_disk) s.drop_disk_index();
    if (s.disk_index_state == State::none)
        s.disk_index_state =
            s.disk_index.build(inventory.first_disk, disk_key) ? State::valid : State::unordered;
    if (s.disk_index_state == State::valid) {
        s.disk_index.insert(inventory.first_disk, entry, disk_key(entry));
        return;
    }
    if (!inventory.first_disk) {
        inventory.first_disk = entry;
        return;
    }
    insert_by_walk(inventory.first_disk, entry, [](const DiskEntry* a, const DiskEntry* b) {
        return compare_disk_key(a, b) < 0;
    });
}

void renumber(Inventory& inventory) {
    std::uint16_t counter = 1;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next, ++counter) {
        d->number = counter;
        for (FileEntry* f = d->files; f; f = f->next) f->number = counter;
    }
}

void end_with_process(std::unique_ptr<Inventory> inventory) {
#ifdef TALLIVER_ASAN
    inventory.reset();
#else
    static_cast<void>(inventory.release());
#endif
}

bool holds_disk(const Inventory& inventory, const char* name) {
    const DiskEntry* entry = inventory.first_disk;
    while (entry && compare_nocase(entry->disk_name, name) < 0) entry = entry->next;
    return entry && compare_nocase(entry->disk_name, name) == 0;
}

void remove_disk(Inventory& inventory, const char* name) {
    RecordStore& s = *inventory.store;
    DiskEntry* before = nullptr;
    DiskEntry* current = inventory.first_disk;
    while (current && compare_nocase(current->disk_name, name) != 0) {
        before = current;
        current = current->next;
    }
    if (!current) return;
    while (current && compare_nocase(current->disk_name, name) == 0) {
        DiskEntry* next = current->next;
        if (before)
            before->next = next;
        else
            inventory.first_disk = next;
        s.release(inventory, current);
        current = next;
    }
    // In an ordered catalogue the removed run is exactly the keys that begin
    // with this disk name; elsewhere the index is not in use.
    if (s.disk_index_state == RecordStore::DiskIndex::valid)
        s.disk_index.erase_keys(disk_name_prefix(name, '\0'), disk_name_prefix(name, '\1'), before);
    if (!inventory.first_disk) s.drop_disk_index();
}

}  // namespace talliver
