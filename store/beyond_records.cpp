#include "store/beyond_records.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "console/ascii_case.h"
#include "console/dos_services.h"

namespace talliver {

namespace {

// What one kept entry costs beside its name's bytes: the table's node and
// its share of the buckets, as near as the free-memory figure needs.
constexpr std::int64_t DIRECTORY_SLOT_BYTES = sizeof(DirectoryBeyond) + 4 * sizeof(void*);

std::int64_t heap_bytes(const std::string& text) {
    return text.capacity() > 15 ? static_cast<std::int64_t>(text.capacity()) : 0;
}

bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(static_cast<unsigned char>(a[i])) !=
            ascii_upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void drop_directory_if_plain(BeyondRecords& beyond, const DiskEntry* directory) {
    auto it = beyond.directories.find(directory);
    if (it != beyond.directories.end() && it->second.whole_path.empty() &&
        it->second.long_path.empty() && !it->second.has_count && !it->second.has_free_space &&
        it->second.medium.empty())
        beyond.forget(directory);
}

// Keeps text in the directory's field, or drops the field when text is
// empty (and the directory's entry once nothing is left in it).
void keep_text(BeyondRecords& beyond, const DiskEntry& directory,
               std::string DirectoryBeyond::*field, std::string_view text) {
    if (text.empty()) {
        auto it = beyond.directories.find(&directory);
        if (it == beyond.directories.end()) return;
        beyond.account(-heap_bytes(it->second.*field));
        (it->second.*field).clear();
        drop_directory_if_plain(beyond, &directory);
        return;
    }
    DirectoryBeyond& slot = beyond.directory_slot(&directory);
    beyond.account(-heap_bytes(slot.*field));
    (slot.*field).assign(text);
    beyond.account(heap_bytes(slot.*field));
}

}  // namespace

void BeyondRecords::account(std::int64_t bytes) {
    bytes_ = static_cast<std::size_t>(static_cast<std::int64_t>(bytes_) + bytes);
    if (!apart_) dos::account_memory(bytes);
}

void BeyondRecords::take_whole(BeyondRecords&& apart) {
    const auto directory_bytes = static_cast<std::int64_t>(apart.bytes_) -
                                 static_cast<std::int64_t>(apart.file_table_bytes_);
    files = std::move(apart.files);
    directories = std::move(apart.directories);
    apart.bytes_ = apart.file_table_bytes_ = 0;
    account(directory_bytes);
    recount_files();
}

template <typename Value> void RecordTable<Value>::grow(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    used_ = size_;
    for (const Slot& s : old)
        if (s.key && s.key != erased()) slots_[index_of(s.key)] = s;
}

template <typename Value> void RecordTable<Value>::reserve(std::size_t entries) {
    std::size_t slots = 16;
    while (slots < entries * 2) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

template <typename Value> Value& RecordTable<Value>::slot(const FileEntry* file, bool& made) {
    if ((used_ + 1) * 2 > slots_.size())
        grow(std::max<std::size_t>(16, (size_ + 1) * 4 > slots_.size() ? slots_.size() * 2
                                                                       : slots_.size()));
    // The key's place, or the first erased slot on its way.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash_of(file) & mask;
    std::size_t reuse = slots_.size();
    while (slots_[i].key != nullptr && slots_[i].key != file) {
        if (slots_[i].key == erased() && reuse == slots_.size()) reuse = i;
        i = (i + 1) & mask;
    }
    made = slots_[i].key != file;
    if (!made) return slots_[i].value;
    if (reuse != slots_.size()) {
        i = reuse;
    } else {
        ++used_;
    }
    ++size_;
    slots_[i].key = file;
    slots_[i].value = Value{};
    return slots_[i].value;
}

template <typename Value> bool RecordTable<Value>::erase(const FileEntry* file) {
    if (size_ == 0) return false;
    Slot& s = slots_[index_of(file)];
    if (s.key != file) return false;
    s.key = erased();
    s.value = Value{};
    --size_;
    if (size_ == 0) {
        // Nothing left: the slots go too.
        std::vector<Slot>().swap(slots_);
        used_ = 0;
    }
    return true;
}

template class RecordTable<std::uint64_t>;

NamePages::Page& NamePages::made_page(std::uintptr_t window) {
    if (window == last_window_ && last_page_) return *last_page_;
    last_window_ = window;
    if ((pages_ + 1) * 2 > directory_.size()) {
        std::vector<Entry> old = std::move(directory_);
        directory_.assign(std::max<std::size_t>(64, old.size() * 2), Entry{});
        for (const Entry& e : old)
            if (e.window) directory_[entry_of(e.window)] = e;
    }
    Entry& e = directory_[entry_of(window)];
    if (e.window != window) {
        if (pages_ == arena_start(arenas_.size())) {
            dos::MemoryBlock arena =
                dos::allocate_block(arena_pages(arenas_.size()) * sizeof(Page));
            if (!arena) throw std::bad_alloc();
            arenas_.push_back(std::move(arena));
        }
        e.window = window;
        e.page = static_cast<std::uint32_t>(pages_++);
        new (&page_at(e.page)) Page{};
    }
    last_page_ = &page_at(e.page);
    return *last_page_;
}

NameRef NamePages::erase(const FileEntry* file) {
    const Page* page = page_of(window_of(file));
    if (!page) return {};
    NameRef& place = const_cast<Page*>(page)->places[place_of(file)];
    const NameRef was = place;
    if (!was.length) return {};
    place = {};
    if (--size_ == 0) clear();
    return was;
}

void NamePages::clear() {
    std::vector<dos::MemoryBlock>().swap(arenas_);
    std::vector<Entry>().swap(directory_);
    pages_ = 0;
    size_ = 0;
    last_window_ = 0;
    last_page_ = nullptr;
}

std::size_t NameArenas::append(std::string_view name) {
    // The arena end_ lies in, or the next one where the name would cross
    // its end.
    std::size_t k = index(end_);
    if (end_ + name.size() > start(k + 1)) {
        end_ = start(k + 1);
        while (end_ + name.size() > start(++k + 1)) end_ = start(k + 1);
    }
    while (arenas_.size() <= k) open_next();
    const std::size_t at = end_;
    std::memcpy(arenas_[k].data() + (at - start(k)), name.data(), name.size());
    end_ += name.size();
    return at;
}

void NameArenas::open_next() {
    const std::size_t size = size_of(arenas_.size());
    dos::MemoryBlock arena = dos::allocate_block(size);
    if (!arena) throw std::bad_alloc();
    arenas_.push_back(std::move(arena));
    bytes_ += size;
}

void NameArenas::reserve(std::size_t bytes) {
    while (start(arenas_.size()) < end_ + bytes) open_next();
}

void NameArenas::clear() {
    std::vector<dos::MemoryBlock>().swap(arenas_);
    end_ = 0;
    bytes_ = 0;
}

void FileBeyondTable::set_name(const FileEntry* file, std::string_view name) {
    if (name.empty()) {
        const NameRef was = names_.erase(file);
        if (!was.length) return;
        forget_name(was);
        if (names_.empty()) {
            // Nothing left: the names go too.
            block_ = dos::MemoryBlock();
            block_bytes_ = 0;
            appended_.clear();
            dead_names_ = 0;
        }
        return;
    }
    // The name is copied in before the file's old one is let go, so a name
    // taken from this table itself is still there to copy.
    const std::size_t at = block_bytes_ + appended_.append(name);
    forget_name(names_.put(
        file, {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name.size())}));
    // Names dropped by re-takes and deletes are let go once they are most
    // of the store: the live ones are packed again.
    if (dead_names_ > (1u << 20) && dead_names_ * 2 > block_bytes_ + appended_.end()) pack_names();
}

void FileBeyondTable::pack_names() {
    NameArenas packed;
    packed.reserve(block_bytes_ + appended_.end() - dead_names_);
    names_.for_each([&](NameRef& ref) {
        const std::string_view name = text(ref);
        ref.at = static_cast<std::uint32_t>(packed.append(name));
    });
    block_ = dos::MemoryBlock();
    block_bytes_ = 0;
    appended_ = std::move(packed);
    dead_names_ = 0;
}

void FileBeyondTable::set_size(const FileEntry* file, std::uint64_t size) {
    bool made = false;
    sizes_.slot(file, made) = size;
}

void FileBeyondTable::clear_size(const FileEntry* file) {
    sizes_.erase(file);
}

bool FileBeyondTable::erase(const FileEntry* file) {
    const bool named = !name(file).empty();
    if (named) set_name(file, {});
    return sizes_.erase(file) || named;
}

void FileBeyondTable::reserve(std::size_t sized, std::size_t name_bytes) {
    // The names' pages are made as the records come: their number is the
    // number of windows the records fill, which only the records tell.
    appended_.reserve(name_bytes);
    if (sized) sizes_.reserve(sizes_.size() + sized);
}

bool FileBeyondTable::adopt_names(dos::MemoryBlock& block) {
    if (!names_.empty() || block.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    block_ = std::move(block);
    block_bytes_ = block_.size();
    // A name set later goes after the block's.
    appended_.clear();
    dead_names_ = 0;
    return true;
}

void BeyondRecords::recount_files() {
    const std::size_t now = files.bytes();
    // Most changes fit in what the table holds already.
    if (now == file_table_bytes_) return;
    account(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(file_table_bytes_));
    file_table_bytes_ = now;
}

void BeyondRecords::forget(const FileEntry* file) {
    if (files.erase(file)) recount_files();
}

void BeyondRecords::forget(const DiskEntry* directory) {
    auto it = directories.find(directory);
    if (it == directories.end()) return;
    account(-(DIRECTORY_SLOT_BYTES + heap_bytes(it->second.whole_path) +
              heap_bytes(it->second.long_path) + heap_bytes(it->second.medium)));
    directories.erase(it);
}

DirectoryBeyond& BeyondRecords::directory_slot(const DiskEntry* directory) {
    auto [it, made] = directories.try_emplace(directory);
    if (made) account(DIRECTORY_SLOT_BYTES);
    return it->second;
}

std::string dotted_name(const char* file_name) {
    std::string base(file_name, strnlen(file_name, 8));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (std::strlen(file_name) > 9 && file_name[8] == '.') {
        std::string ext(file_name + 9, strnlen(file_name + 9, 3));
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        if (!ext.empty()) return base + '.' + ext;
    }
    return base;
}

std::string_view long_name(const Inventory& inventory, const FileEntry& file) {
    return inventory.beyond->files.name(&file);
}

std::int64_t whole_size(const Inventory& inventory, const FileEntry& file) {
    const std::uint64_t* size = inventory.beyond->files.size(&file);
    return size ? static_cast<std::int64_t>(*size) : file.size;
}

namespace {

std::string_view whole_path_in(const BeyondRecords& b, const DiskEntry& directory) {
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && !it->second.whole_path.empty())
            return it->second.whole_path;
    }
    // The root's record holds a single blank so that it sorts first.
    if (std::strcmp(directory.subdir, " ") == 0) return {};
    return directory.subdir;
}

}  // namespace

std::string_view whole_path(const Inventory& inventory, const DiskEntry& directory) {
    return whole_path_in(*inventory.beyond, directory);
}

std::string_view long_path(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (b.directories.empty()) return {};
    auto it = b.directories.find(&directory);
    return it == b.directories.end() ? std::string_view{} : std::string_view(it->second.long_path);
}

std::int64_t whole_file_count(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && it->second.has_count)
            return static_cast<std::int64_t>(it->second.file_count);
    }
    return directory.file_count;
}

std::uint64_t whole_free_space(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && it->second.has_free_space) return it->second.free_space;
    }
    return directory.free_space;
}

void set_long_name(Inventory& inventory, const FileEntry& file, std::string_view name) {
    BeyondRecords& b = *inventory.beyond;
    // The 8.3 name is never kept as a long name; no dotted 8.3 name is
    // longer than 12 (most long names are, and need not spell it out).
    if (name.empty() ||
        (name.size() <= 12 && same_name_nocase(name, dotted_name(file.file_name)))) {
        if (b.files.name(&file).empty()) return;
        b.files.set_name(&file, {});
    } else {
        b.files.set_name(&file, name);
    }
    b.recount_files();
}

void set_whole_size(Inventory& inventory, const FileEntry& file, std::uint64_t size) {
    BeyondRecords& b = *inventory.beyond;
    if (file.size >= 0 && size == static_cast<std::uint64_t>(file.size)) {
        if (!b.files.size(&file)) return;
        b.files.clear_size(&file);
    } else {
        b.files.set_size(&file, size);
    }
    b.recount_files();
}

void set_whole_path(BeyondRecords& beyond, const DiskEntry& directory, std::string_view path) {
    const bool plain = path.empty() ? std::strcmp(directory.subdir, " ") == 0
                                    : path == std::string_view(directory.subdir);
    keep_text(beyond, directory, &DirectoryBeyond::whole_path, plain ? "" : path);
}

void set_whole_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    set_whole_path(*inventory.beyond, directory, path);
}

void set_long_path(BeyondRecords& beyond, const DiskEntry& directory, std::string_view path) {
    const bool plain = path.empty() || same_name_nocase(path, whole_path_in(beyond, directory));
    keep_text(beyond, directory, &DirectoryBeyond::long_path, plain ? "" : path);
}

void set_long_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    set_long_path(*inventory.beyond, directory, path);
}

void set_whole_file_count(BeyondRecords& b, const DiskEntry& directory, std::uint64_t count) {
    if (directory.file_count >= 0 && count == static_cast<std::uint64_t>(directory.file_count)) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        it->second.has_count = false;
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    slot.file_count = count;
    slot.has_count = true;
}

void set_whole_file_count(Inventory& inventory, const DiskEntry& directory, std::uint64_t count) {
    set_whole_file_count(*inventory.beyond, directory, count);
}

void set_whole_free_space(BeyondRecords& b, const DiskEntry& directory, std::uint64_t bytes) {
    if (bytes == directory.free_space) {
        auto it = b.directories.find(&directory);
        if (it == b.directories.end()) return;
        it->second.has_free_space = false;
        drop_directory_if_plain(b, &directory);
        return;
    }
    DirectoryBeyond& slot = b.directory_slot(&directory);
    slot.free_space = bytes;
    slot.has_free_space = true;
}

void set_whole_free_space(Inventory& inventory, const DiskEntry& directory, std::uint64_t bytes) {
    set_whole_free_space(*inventory.beyond, directory, bytes);
}

std::string_view taken_from(const Inventory& inventory, const DiskEntry& root) {
    const BeyondRecords& b = *inventory.beyond;
    if (b.directories.empty()) return {};
    auto it = b.directories.find(&root);
    return it == b.directories.end() ? std::string_view() : std::string_view(it->second.medium);
}

void set_taken_from(BeyondRecords& beyond, const DiskEntry& root, std::string_view where) {
    keep_text(beyond, root, &DirectoryBeyond::medium, where);
}

void set_taken_from(Inventory& inventory, const DiskEntry& root, std::string_view where) {
    set_taken_from(*inventory.beyond, root, where);
}

}  // namespace talliver
