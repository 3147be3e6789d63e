#include "store/beyond_records.h"

#include <algorithm>
#include <cstring>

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

void drop_file_if_plain(BeyondRecords& beyond, const FileEntry* file) {
    const FileBeyond* entry = beyond.files.find(file);
    if (entry && entry->name_length == 0 && !entry->has_size) beyond.forget(file);
}

std::size_t hash_of(const FileEntry* file) {
    // Records stand 64 bytes apart in blocks of thousands, and a load or a
    // save goes through them in that order: sixteen neighbours get sixteen
    // neighbouring slots (eight cache lines), and the groups are spread over
    // the table at random, so that a walk touches memory in short runs while
    // no group's probes run far into another's.
    const std::uintptr_t record = reinterpret_cast<std::uintptr_t>(file) / sizeof(FileEntry);
    const std::uintptr_t group = record >> 4;
    return static_cast<std::size_t>(((group * 0x9E3779B97F4A7C15ull) >> 24 << 4) + (record & 15));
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
    dos::account_memory(bytes);
}

std::size_t FileBeyondTable::index_of(const FileEntry* file) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash_of(file) & mask;
    while (slots_[i].key != file && slots_[i].key != nullptr) i = (i + 1) & mask;
    return i;
}

const FileBeyond* FileBeyondTable::find(const FileEntry* file) const {
    if (size_ == 0) return nullptr;
    const Slot& s = slots_[index_of(file)];
    return s.key == file ? &s.value : nullptr;
}

FileBeyond* FileBeyondTable::find(const FileEntry* file) {
    return const_cast<FileBeyond*>(static_cast<const FileBeyondTable&>(*this).find(file));
}

void FileBeyondTable::grow(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    used_ = size_;
    for (const Slot& s : old)
        if (s.key && s.key != erased()) slots_[index_of(s.key)] = s;
}

void FileBeyondTable::reserve(std::size_t files, std::size_t name_bytes) {
    names_.reserve(names_.size() + name_bytes);
    std::size_t slots = 16;
    while (slots < files * 2) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

FileBeyond& FileBeyondTable::slot(const FileEntry* file, bool& made) {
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
    slots_[i].value = FileBeyond{};
    return slots_[i].value;
}

bool FileBeyondTable::erase(const FileEntry* file) {
    if (size_ == 0) return false;
    Slot& s = slots_[index_of(file)];
    if (s.key != file) return false;
    dead_names_ += s.value.name_length;
    s.key = erased();
    s.value = FileBeyond{};
    --size_;
    if (size_ == 0) {
        // Nothing left: the names and the slots go too.
        std::vector<Slot>().swap(slots_);
        std::string().swap(names_);
        used_ = 0;
        dead_names_ = 0;
    }
    return true;
}

void FileBeyondTable::set_name(FileBeyond& entry, std::string_view name) {
    // A name taken from this table moves when the string grows.
    if (!name.empty() && name.data() >= names_.data() &&
        name.data() < names_.data() + names_.size()) {
        const std::string copy(name);
        set_name(entry, copy);
        return;
    }
    dead_names_ += entry.name_length;
    entry.name_at = static_cast<std::uint32_t>(names_.size());
    entry.name_length = static_cast<std::uint32_t>(name.size());
    names_.append(name);
    // Names dropped by re-takes and deletes are let go once they are most
    // of the string: the live ones are packed again.
    if (dead_names_ > (1u << 20) && dead_names_ * 2 > names_.size()) {
        std::string packed;
        packed.reserve(names_.size() - dead_names_);
        for (Slot& s : slots_) {
            if (!s.key || s.key == erased() || s.value.name_length == 0) continue;
            const std::uint32_t at = static_cast<std::uint32_t>(packed.size());
            packed.append(names_, s.value.name_at, s.value.name_length);
            s.value.name_at = at;
        }
        names_ = std::move(packed);
        dead_names_ = 0;
    }
}

void BeyondRecords::recount_files() {
    const std::size_t now = files.bytes();
    // Most changes fit in what the table holds already.
    if (now == file_table_bytes_) return;
    account(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(file_table_bytes_));
    file_table_bytes_ = now;
}

void BeyondRecords::take_file(const FileEntry* file, std::string_view name, bool has_size,
                              std::uint64_t size) {
    if (name.empty() && !has_size) return;
    bool made = false;
    FileBeyond& entry = files.slot(file, made);
    if (!name.empty()) files.set_name(entry, name);
    entry.has_size = has_size;
    entry.size = has_size ? size : 0;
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

FileBeyond& BeyondRecords::file_slot(const FileEntry* file) {
    bool made = false;
    FileBeyond& entry = files.slot(file, made);
    if (made) recount_files();
    return entry;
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
    const BeyondRecords& b = *inventory.beyond;
    const FileBeyond* entry = b.files.find(&file);
    return entry ? b.files.name(*entry) : std::string_view{};
}

std::int64_t whole_size(const Inventory& inventory, const FileEntry& file) {
    const FileBeyond* entry = inventory.beyond->files.find(&file);
    return entry && entry->has_size ? static_cast<std::int64_t>(entry->size) : file.size;
}

std::string_view whole_path(const Inventory& inventory, const DiskEntry& directory) {
    const BeyondRecords& b = *inventory.beyond;
    if (!b.directories.empty()) {
        auto it = b.directories.find(&directory);
        if (it != b.directories.end() && !it->second.whole_path.empty())
            return it->second.whole_path;
    }
    // The root's record holds a single blank so that it sorts first.
    if (std::strcmp(directory.subdir, " ") == 0) return {};
    return directory.subdir;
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
    if (name.empty() || same_name_nocase(name, dotted_name(file.file_name))) {
        FileBeyond* entry = b.files.find(&file);
        if (!entry) return;
        b.files.set_name(*entry, {});
        drop_file_if_plain(b, &file);
        return;
    }
    FileBeyond& slot = b.file_slot(&file);
    b.files.set_name(slot, name);
    b.recount_files();
}

void set_whole_size(Inventory& inventory, const FileEntry& file, std::uint64_t size) {
    BeyondRecords& b = *inventory.beyond;
    if (file.size >= 0 && size == static_cast<std::uint64_t>(file.size)) {
        FileBeyond* entry = b.files.find(&file);
        if (!entry) return;
        entry->has_size = false;
        drop_file_if_plain(b, &file);
        return;
    }
    FileBeyond& slot = b.file_slot(&file);
    slot.size = size;
    slot.has_size = true;
}

void set_whole_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    const bool plain = path.empty() ? std::strcmp(directory.subdir, " ") == 0
                                    : path == std::string_view(directory.subdir);
    keep_text(*inventory.beyond, directory, &DirectoryBeyond::whole_path, plain ? "" : path);
}

void set_long_path(Inventory& inventory, const DiskEntry& directory, std::string_view path) {
    const bool plain = path.empty() || same_name_nocase(path, whole_path(inventory, directory));
    keep_text(*inventory.beyond, directory, &DirectoryBeyond::long_path, plain ? "" : path);
}

void set_whole_file_count(Inventory& inventory, const DiskEntry& directory, std::uint64_t count) {
    BeyondRecords& b = *inventory.beyond;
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

void set_whole_free_space(Inventory& inventory, const DiskEntry& directory, std::uint64_t bytes) {
    BeyondRecords& b = *inventory.beyond;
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

std::string_view taken_from(const Inventory& inventory, const DiskEntry& root) {
    const BeyondRecords& b = *inventory.beyond;
    if (b.directories.empty()) return {};
    auto it = b.directories.find(&root);
    return it == b.directories.end() ? std::string_view() : std::string_view(it->second.medium);
}

void set_taken_from(Inventory& inventory, const DiskEntry& root, std::string_view where) {
    keep_text(*inventory.beyond, root, &DirectoryBeyond::medium, where);
}

}  // namespace talliver
