#pragma once
// What the catalogue knows of a file or a directory beyond its record: the
// record's fields are fixed (an 8.3 name, 63 characters of path, a signed
// 32-bit size, a 16-bit count, a 32-bit free space) and stay exactly as they
// are stored; the whole figures and names stand here beside them, for the
// records that have any. A record with nothing beyond it costs nothing here.
//
// How a reader gets them (a report, the export, a search, a site):
//
//     std::string_view name = long_name(inventory, file);      // "" when none
//     std::int64_t size = whole_size(inventory, file);         // always the size
//     std::string_view path = whole_path(inventory, dir);      // "" for the root
//     std::string_view names = long_path(inventory, dir);      // "" when none
//     std::int64_t count = whole_file_count(inventory, dir);   // always the count
//     std::uint64_t free = whole_free_space(inventory, dir);   // always the free space
//     std::string_view from = taken_from(inventory, root);     // "" when not known
//
// A long name's view is valid until the catalogue next changes. The whole_
// accessors give the record's own field when nothing is kept
// beyond it, so a reader never needs to ask first. long_name is empty when
// the medium gave no name beyond the 8.3 one (or the same one); whole_path
// is never empty below the root. Names are the medium's bytes, UTF-8 where
// the medium is: bytes that are not UTF-8 are kept as they came, and a
// reader that shows one passes it through console/printable.h first.
//
// Who keeps them in step: the scan's sink sets them (store/catalogue_sink.h),
// the load of FULL-INV.TLV restores them (store/full_inv_file.h), and every
// freed record drops its own (remove_disk, a re-take, free_disk_entry), so a
// record's address never carries another record's extras.

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

// Open addressing keyed by a record's address, over one array: a million
// entries cost one allocation, not a million (a scan or a load of them is
// not held up by the allocator), and sixteen neighbouring records get
// sixteen neighbouring slots, so that a walk in record order touches memory
// in short runs.
template <typename Value> class RecordTable {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const Value* find(const FileEntry* file) const {
        if (size_ == 0) return nullptr;
        const Slot& s = slots_[index_of(file)];
        return s.key == file ? &s.value : nullptr;
    }
    Value* find(const FileEntry* file) {
        return const_cast<Value*>(static_cast<const RecordTable&>(*this).find(file));
    }
    // The file's entry, made (value-initialised) when it had none.
    Value& slot(const FileEntry* file, bool& made);
    bool erase(const FileEntry* file);
    // Room for entries in all without a rehash.
    void reserve(std::size_t entries);
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }
    // Each live entry's value, in slot order.
    template <typename Each> void for_each(Each each) {
        for (Slot& s : slots_)
            if (s.key && s.key != erased()) each(s.value);
    }

private:
    struct Slot {
        const FileEntry* key = nullptr;  // null: free; erased(): erased
        Value value{};
    };
    static const FileEntry* erased() {
        return reinterpret_cast<const FileEntry*>(alignof(FileEntry));
    }
    static std::size_t hash_of(const FileEntry* file) {
        // Records stand sizeof(FileEntry) apart in blocks of thousands; the
        // groups of sixteen are spread over the table at random, so that no
        // group's probes run far into another's.
        const std::uintptr_t record = reinterpret_cast<std::uintptr_t>(file) / sizeof(FileEntry);
        const std::uintptr_t group = record >> 4;
        return static_cast<std::size_t>(((group * 0x9E3779B97F4A7C15ull) >> 24 << 4) +
                                        (record & 15));
    }
    std::size_t index_of(const FileEntry* file) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash_of(file) & mask;
        while (slots_[i].key != file && slots_[i].key != nullptr) i = (i + 1) & mask;
        return i;
    }
    void grow(std::size_t slots);
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;  // size_ and the erased slots
};

// Where a long name stands in the table's names; length 0: none.
struct NameRef {
    std::uint32_t at = 0;
    std::uint32_t length = 0;
};

// The long names' places by record address, in pages: a page holds the
// places of every record in one aligned window of the address space, so a
// page serves the dozen or more records that lie side by side in a record
// block, a walk in record order (a load, a save, a report) stays in one page
// from record to record, and the directory of pages that a lookup goes
// through is small enough to stay in the cache. A million long names cost
// about ten bytes each and no hashing of records.
class NamePages {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const NameRef* find(const FileEntry* file) const { return in(page_of(window_of(file)), file); }
    // A walk's memory of the page it last looked in: a walk in record order
    // asks the directory once a window, not once a record. Good while the
    // table is not changed.
    struct Cursor {
        std::uintptr_t window = 0;
        const void* page = nullptr;
    };
    const NameRef* find(const FileEntry* file, Cursor& cursor) const {
        const std::uintptr_t window = window_of(file);
        if (window != cursor.window) {
            cursor.window = window;
            cursor.page = page_of(window);
        }
        return in(static_cast<const Page*>(cursor.page), file);
    }
    // Sets the file's place (ref.length is not 0); the one it had, if any.
    NameRef put(const FileEntry* file, NameRef ref) {
        // Inline while the window stays the same: a load puts a million.
        const std::uintptr_t window = window_of(file);
        Page& page = window == last_window_ && last_page_ ? *last_page_ : made_page(window);
        NameRef& place = page.places[place_of(file)];
        const NameRef was = place;
        place = ref;
        if (!was.length) ++size_;
        return was;
    }
    // Drops the file's place; the one it had, if any.
    NameRef erase(const FileEntry* file);
    void clear();
    std::size_t bytes() const {
        return arenas_.capacity() * sizeof(dos::MemoryBlock) +
               arena_start(arenas_.size()) * sizeof(Page) + directory_.capacity() * sizeof(Entry);
    }
    // Each place in use.
    template <typename Each> void for_each(Each each) {
        for (std::size_t i = 0; i < pages_; ++i)
            for (NameRef& ref : page_at(static_cast<std::uint32_t>(i)).places)
                if (ref.length) each(ref);
    }

private:
    static constexpr std::uintptr_t WINDOW = 1024;  // bytes of address space a page covers
    // Records of the window, however they lie in it: two records stand
    // sizeof(FileEntry) apart at least, so their places differ.
    static constexpr std::size_t PLACES = WINDOW / sizeof(FileEntry) + 1;
    struct Page {
        NameRef places[PLACES];
    };
    // Pages come in arenas: SMALL_ARENAS of ARENA_PAGES from the heap (a
    // catalogue of a few thousand names, or a process that loads again,
    // takes them where it freed them), then arenas of LARGE_ARENA_PAGES
    // (4 MB, whole huge pages: the last one is taken whole) in huge pages
    // (dos::allocate_block), so that a million names cost a few hundred
    // page faults, not thousands.
    static constexpr std::size_t ARENA_PAGES = 64;
    static constexpr std::size_t SMALL_ARENAS = 256;
    static constexpr std::size_t SMALL_PAGES = SMALL_ARENAS * ARENA_PAGES;
    static constexpr std::size_t LARGE_ARENA_PAGES = 2 * dos::BLOCK_UNIT / sizeof(Page);
    // The first page of arena k, and so the pages of the arenas before it.
    static constexpr std::size_t arena_start(std::size_t k) {
        return k <= SMALL_ARENAS ? k * ARENA_PAGES
                                 : SMALL_PAGES + (k - SMALL_ARENAS) * LARGE_ARENA_PAGES;
    }
    static constexpr std::size_t arena_pages(std::size_t k) {
        return k < SMALL_ARENAS ? ARENA_PAGES : LARGE_ARENA_PAGES;
    }
    struct Entry {
        std::uintptr_t window = 0;  // 0: free (no record lies in the first window)
        std::uint32_t page = 0;
    };
    static const NameRef* in(const Page* page, const FileEntry* file) {
        if (!page) return nullptr;
        const NameRef& ref = page->places[place_of(file)];
        return ref.length ? &ref : nullptr;
    }
    static std::uintptr_t window_of(const FileEntry* file) {
        return reinterpret_cast<std::uintptr_t>(file) / WINDOW;
    }
    static std::size_t place_of(const FileEntry* file) {
        return reinterpret_cast<std::uintptr_t>(file) % WINDOW / sizeof(FileEntry);
    }
    std::size_t entry_of(std::uintptr_t window) const {
        // Sixteen neighbouring windows in sixteen neighbouring entries, the
        // groups spread at random, as the records' table does.
        const std::size_t mask = directory_.size() - 1;
        std::size_t i =
            static_cast<std::size_t>(((window >> 4) * 0x9E3779B97F4A7C15ull) >> 24 << 4) +
            (window & 15);
        i &= mask;
        while (directory_[i].window != window && directory_[i].window != 0) i = (i + 1) & mask;
        return i;
    }
    const Page* page_of(std::uintptr_t window) const {
        if (directory_.empty()) return nullptr;
        const Entry& e = directory_[entry_of(window)];
        return e.window == window ? &page_at(e.page) : nullptr;
    }
    Page& page_at(std::uint32_t page) const {
        const std::size_t k = page < SMALL_PAGES
                                  ? page / ARENA_PAGES
                                  : SMALL_ARENAS + (page - SMALL_PAGES) / LARGE_ARENA_PAGES;
        return reinterpret_cast<Page*>(arenas_[k].data())[page - arena_start(k)];
    }
    Page& made_page(std::uintptr_t window);
    std::vector<dos::MemoryBlock> arenas_;  // each page made as it is handed out
    std::size_t pages_ = 0;
    std::vector<Entry> directory_;
    std::size_t size_ = 0;
    // The page put last: a load or a scan puts a page's records one after
    // another.
    std::uintptr_t last_window_ = 0;
    Page* last_page_ = nullptr;
};

// Names set one by one, in arenas that never move: SMALL_ARENAS of
// SMALL_BYTES from the heap (a catalogue of some thousands of names takes
// them where it freed them), then arenas of LARGE_BYTES and each next one
// twice the last, in huge pages (dos::allocate_block), so that a scan's
// hundred thousand names cost a few hundred page faults. A name that does
// not fit in what is left of one arena begins the next (an arena too small
// for it is passed over, left unused). Each name is written once, where it
// stays (a string that doubles copies them all again at each step and
// touches twice their bytes), and a name handed back stays good while more
// are added. A name's place is its offset in the arenas laid end to end.
class NameArenas {
public:
    static constexpr std::size_t SMALL_BYTES = std::size_t{64} << 10;
    static constexpr std::size_t SMALL_ARENAS = 16;
    static constexpr std::size_t LARGE_BYTES = std::size_t{4} << 20;
    // Where name now stands.
    std::size_t append(std::string_view name);
    // Room for bytes more without a new arena.
    void reserve(std::size_t bytes);
    std::string_view text(std::size_t at, std::size_t length) const {
        const std::size_t k = index(at);
        return {arenas_[k].data() + (at - start(k)), length};
    }
    // The offset past the last name.
    std::size_t end() const { return end_; }
    std::size_t bytes() const { return bytes_; }
    void clear();

private:
    static constexpr std::size_t SMALL_TOTAL = SMALL_BYTES * SMALL_ARENAS;
    // Arena k's first offset, and so the bytes of the arenas before it.
    static constexpr std::size_t start(std::size_t k) {
        return k <= SMALL_ARENAS
                   ? k * SMALL_BYTES
                   : SMALL_TOTAL + LARGE_BYTES * ((std::size_t{1} << (k - SMALL_ARENAS)) - 1);
    }
    static constexpr std::size_t size_of(std::size_t k) { return start(k + 1) - start(k); }
    // The arena offset at lies in.
    static std::size_t index(std::size_t at) {
        if (at < SMALL_TOTAL) return at / SMALL_BYTES;
        return SMALL_ARENAS +
               static_cast<std::size_t>(std::bit_width((at - SMALL_TOTAL) / LARGE_BYTES + 1) - 1);
    }
    void open_next();
    std::vector<dos::MemoryBlock> arenas_;
    std::size_t end_ = 0;
    std::size_t bytes_ = 0;  // of the arenas allocated
};

// The files that have anything beyond their records: their long names (a
// table of places in one store of names) and, apart, their whole sizes
// (few files are 2 GiB or more, so the names' slots do not carry a size).
// A loaded catalogue's names stay in the block they were read into, in the
// order of the records; names set later are appended after them.
class FileBeyondTable {
public:
    bool empty() const { return names_.empty() && sizes_.empty(); }
    std::size_t named() const { return names_.size(); }
    std::size_t sized() const { return sizes_.size(); }
    // 1 when the file has anything kept beyond its record.
    std::size_t count(const FileEntry* file) const {
        return names_.find(file) || sizes_.find(file) ? 1 : 0;
    }
    std::string_view name(const FileEntry* file) const {
        const NameRef* ref = names_.find(file);
        return ref ? text(*ref) : std::string_view{};
    }
    // The same, for a walk through the records in their order.
    using Cursor = NamePages::Cursor;
    std::string_view name(const FileEntry* file, Cursor& cursor) const {
        const NameRef* ref = names_.find(file, cursor);
        return ref ? text(*ref) : std::string_view{};
    }
    const std::uint64_t* size(const FileEntry* file) const { return sizes_.find(file); }
    // An empty name drops the file's name.
    void set_name(const FileEntry* file, std::string_view name);
    void set_size(const FileEntry* file, std::uint64_t size);
    void clear_size(const FileEntry* file);
    bool erase(const FileEntry* file);
    // Room for sized whole sizes and name_bytes of names set one by one.
    void reserve(std::size_t sized, std::size_t name_bytes);
    // The load's way in: a block of names in the order they will be taken,
    // kept as it is, and each file's name by its place in it. A block is
    // taken (and block left empty) only while the table has no names; it
    // replaces a block no name uses.
    bool adopt_names(dos::MemoryBlock& block);
    void take_name(const FileEntry* file, NameRef in_block) {
        if (in_block.length) forget_name(names_.put(file, in_block));
    }
    // The bytes the table holds.
    std::size_t bytes() const {
        return names_.bytes() + sizes_.bytes() + block_bytes_ + appended_.bytes();
    }

private:
    std::string_view text(NameRef ref) const {
        return ref.at < block_bytes_ ? std::string_view(block_.data() + ref.at, ref.length)
                                     : appended_.text(ref.at - block_bytes_, ref.length);
    }
    void forget_name(const NameRef& ref) { dead_names_ += ref.length; }
    void pack_names();
    NamePages names_;
    RecordTable<std::uint64_t> sizes_;
    dos::MemoryBlock block_;  // names as a load read them
    std::size_t block_bytes_ = 0;
    NameArenas appended_;         // names set since, at block_bytes_ on
    std::size_t dead_names_ = 0;  // bytes of names no entry uses any more
};

struct DirectoryBeyond {
    std::string whole_path;  // empty: the record's subdir is the whole path
    std::string long_path;   // empty: no long names on the way
    std::uint64_t file_count = 0;
    bool has_count = false;
    std::uint64_t free_space = 0;
    bool has_free_space = false;
    // A disk's root only: where the disk was taken from, as the user knows
    // it ("~/floppies/GAMES3.IMG"); empty for a disk taken before it was kept.
    std::string medium;
};

class BeyondRecords {
public:
    FileBeyondTable files;
    std::unordered_map<const DiskEntry*, DirectoryBeyond> directories;

    BeyondRecords() = default;
    // Tables made apart from the catalogue's, on a thread beside a load
    // (store/full_inv_file.cpp): their bytes are counted here, and in the
    // free-memory figure only once the catalogue's tables take them whole.
    // The load's build counts its records' memory meanwhile, and must meet
    // the figure it always met.
    struct Apart {};
    explicit BeyondRecords(Apart) : apart_(true) {}
    // Takes the whole of apart into these tables, which hold nothing yet,
    // and counts its bytes.
    void take_whole(BeyondRecords&& apart);

    bool empty() const { return files.empty() && directories.empty(); }
    // The bytes these tables hold, as the free-memory figure counts them.
    std::size_t bytes_held() const { return bytes_; }

    // A record is freed: what was kept for it goes.
    void forget(const FileEntry* file);
    void forget(const DiskEntry* directory);

    // Keeps the table's bytes counted after a change to it.
    void recount_files();
    DirectoryBeyond& directory_slot(const DiskEntry* directory);
    void account(std::int64_t bytes);

private:
    std::size_t bytes_ = 0;
    std::size_t file_table_bytes_ = 0;
    bool apart_ = false;
};

std::string_view long_name(const Inventory& inventory, const FileEntry& file);
std::int64_t whole_size(const Inventory& inventory, const FileEntry& file);
std::string_view whole_path(const Inventory& inventory, const DiskEntry& directory);
// The directory's path in the medium's long names, where any component has
// one ("Quarterly Reports\\1996"); empty when none has.
std::string_view long_path(const Inventory& inventory, const DiskEntry& directory);
std::int64_t whole_file_count(const Inventory& inventory, const DiskEntry& directory);
std::uint64_t whole_free_space(const Inventory& inventory, const DiskEntry& directory);

// Each keeps its figure only where it differs from the record's field: a
// long name equal to the record's name (blanks and the dot aside, letters
// folded), a size that fits, a count that fits, a free space that fits, a
// whole path that is the record's subdir, are not kept.
void set_long_name(Inventory& inventory, const FileEntry& file, std::string_view name);
void set_whole_size(Inventory& inventory, const FileEntry& file, std::uint64_t size);
void set_whole_path(Inventory& inventory, const DiskEntry& directory, std::string_view path);
// Kept unless empty or equal to the whole path (letters folded).
void set_long_path(Inventory& inventory, const DiskEntry& directory, std::string_view path);
void set_whole_file_count(Inventory& inventory, const DiskEntry& directory, std::uint64_t count);
void set_whole_free_space(Inventory& inventory, const DiskEntry& directory, std::uint64_t bytes);
// The same on tables of their own (BeyondRecords::Apart).
void set_whole_path(BeyondRecords& beyond, const DiskEntry& directory, std::string_view path);
void set_long_path(BeyondRecords& beyond, const DiskEntry& directory, std::string_view path);
void set_whole_file_count(BeyondRecords& beyond, const DiskEntry& directory, std::uint64_t count);
void set_whole_free_space(BeyondRecords& beyond, const DiskEntry& directory, std::uint64_t bytes);

// Where the disk whose root record is root was taken from: the host path
// of its image, device or directory, or a changer's medium, the home
// folder as "~" (dos::MediumInDrive::source); "" when not known.
std::string_view taken_from(const Inventory& inventory, const DiskEntry& root);
void set_taken_from(Inventory& inventory, const DiskEntry& root, std::string_view where);
void set_taken_from(BeyondRecords& beyond, const DiskEntry& root, std::string_view where);

// The record's 8.3 name as the medium writes it ("README.TXT" of
// "README  .TXT").
std::string dotted_name(const char* file_name);

}  // namespace talliver
