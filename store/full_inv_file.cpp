#include "store/full_inv_file.h"

#include <cstring>
#include <limits>

#include "store/beyond_records.h"
#include "store/stored_integers.h"

namespace talliver {

namespace {

constexpr char MAGIC[8] = {'T', 'L', 'V', 'F', 'U', 'L', 'L', '\x1a'};
constexpr std::uint32_t VERSION = 1;
constexpr std::size_t HEADER_SIZE = 48;
constexpr std::size_t DIRECTORY_SIZE = 40;
constexpr std::size_t FILE_SIZE = 24;

constexpr std::uint32_t HAS_COUNT = 1;
constexpr std::uint32_t HAS_FREE_SPACE = 2;
constexpr std::uint32_t HAS_SIZE = 1;

struct Writer {
    std::vector<unsigned char> directories;
    std::vector<unsigned char> files;
    std::string strings;

    // Offset and length of text in the string table.
    std::pair<std::uint32_t, std::uint32_t> text(std::string_view t) {
        if (t.empty()) return {0, 0};
        const auto at = static_cast<std::uint32_t>(strings.size());
        strings.append(t);
        return {at, static_cast<std::uint32_t>(t.size())};
    }
};

}  // namespace

std::vector<unsigned char> encode_full_inv(const Inventory& inventory, std::uint64_t generation) {
    const BeyondRecords& beyond = *inventory.beyond;
    if (beyond.empty()) return {};
    Writer w;
    w.directories.reserve(beyond.directories.size() * DIRECTORY_SIZE);
    w.files.reserve(beyond.files.size() * FILE_SIZE);
    std::uint32_t directory_index = 0;
    std::uint32_t file_index = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++directory_index) {
        if (!beyond.directories.empty()) {
            auto it = beyond.directories.find(d);
            if (it != beyond.directories.end()) {
                const DirectoryBeyond& b = it->second;
                unsigned char r[DIRECTORY_SIZE] = {};
                put32(r, directory_index);
                put32(r + 4,
                      (b.has_count ? HAS_COUNT : 0) | (b.has_free_space ? HAS_FREE_SPACE : 0));
                put64(r + 8, b.has_count ? b.file_count : 0);
                put64(r + 16, b.has_free_space ? b.free_space : 0);
                const auto [path_at, path_length] = w.text(b.whole_path);
                put32(r + 24, path_at);
                put32(r + 28, path_length);
                const auto [long_at, long_length] = w.text(b.long_path);
                put32(r + 32, long_at);
                put32(r + 36, long_length);
                w.directories.insert(w.directories.end(), r, r + DIRECTORY_SIZE);
            }
        }
        if (beyond.files.empty()) continue;
        for (const FileEntry* f = d->files; f; f = f->next, ++file_index) {
            const FileBeyond* found = beyond.files.find(f);
            if (!found) continue;
            const FileBeyond& b = *found;
            unsigned char r[FILE_SIZE] = {};
            put32(r, file_index);
            const auto [name_at, name_length] = w.text(beyond.files.name(b));
            put32(r + 4, name_length);
            put64(r + 8, b.has_size ? b.size : 0);
            put32(r + 16, name_at);
            put32(r + 20, b.has_size ? HAS_SIZE : 0);
            w.files.insert(w.files.end(), r, r + FILE_SIZE);
        }
    }
    std::vector<unsigned char> out(HEADER_SIZE);
    std::memcpy(out.data(), MAGIC, sizeof MAGIC);
    put32(out.data() + 8, VERSION);
    put32(out.data() + 12, HEADER_SIZE);
    put64(out.data() + 16, generation);
    put32(out.data() + 24, static_cast<std::uint32_t>(w.directories.size() / DIRECTORY_SIZE));
    put32(out.data() + 28, static_cast<std::uint32_t>(w.files.size() / FILE_SIZE));
    put64(out.data() + 32, w.strings.size());
    out.insert(out.end(), w.directories.begin(), w.directories.end());
    out.insert(out.end(), w.files.begin(), w.files.end());
    out.insert(out.end(), w.strings.begin(), w.strings.end());
    return out;
}

FullInvRead apply_full_inv(Inventory& inventory, std::span<const unsigned char> bytes,
                           std::uint64_t generation, long attached) {
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0 ||
        get32(bytes.data() + 8) != VERSION || get32(bytes.data() + 12) != HEADER_SIZE)
        return FullInvRead::damaged;
    const unsigned char* h = bytes.data();
    const std::uint64_t directories = get32(h + 24);
    const std::uint64_t files = get32(h + 28);
    const std::uint64_t string_bytes = get64(h + 32);
    const std::uint64_t tables = HEADER_SIZE + directories * DIRECTORY_SIZE + files * FILE_SIZE;
    if (string_bytes > bytes.size() || tables != bytes.size() - string_bytes)
        return FullInvRead::damaged;
    if (get64(h + 16) != generation) return FullInvRead::other_pair;
    const unsigned char* directory_table = h + HEADER_SIZE;
    const unsigned char* file_table = directory_table + directories * DIRECTORY_SIZE;
    const char* strings = reinterpret_cast<const char*>(file_table + files * FILE_SIZE);
    auto text_ok = [&](std::uint32_t at, std::uint32_t length) {
        return std::uint64_t{at} + length <= string_bytes;
    };

    // Checked whole first: a damaged file sets nothing.
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < directories; ++i) {
        const unsigned char* r = directory_table + i * DIRECTORY_SIZE;
        const std::uint32_t index = get32(r);
        if ((i > 0 && index <= last) || !text_ok(get32(r + 24), get32(r + 28)) ||
            !text_ok(get32(r + 32), get32(r + 36)))
            return FullInvRead::damaged;
        last = index;
    }
    for (std::uint64_t i = 0; i < files; ++i) {
        const unsigned char* r = file_table + i * FILE_SIZE;
        const std::uint32_t index = get32(r);
        if ((i > 0 && index <= last) || !text_ok(get32(r + 16), get32(r + 4)))
            return FullInvRead::damaged;
        last = index;
    }

    // A million-file catalogue would otherwise grow the table a rehash at
    // a time, each one over every entry made before.
    inventory.beyond->files.reserve(inventory.beyond->files.size() + files, string_bytes);
    inventory.beyond->recount_files();
    inventory.beyond->directories.reserve(inventory.beyond->directories.size() + directories);

    // Directory and file records in the pair's order, merged with the tables.
    std::uint64_t next_directory = 0;
    std::uint64_t next_file = 0;
    std::uint32_t directory_index = 0;
    std::uint32_t file_index = 0;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next, ++directory_index) {
        while (next_directory < directories &&
               get32(directory_table + next_directory * DIRECTORY_SIZE) < directory_index)
            ++next_directory;
        if (next_directory < directories) {
            const unsigned char* r = directory_table + next_directory * DIRECTORY_SIZE;
            if (get32(r) == directory_index) {
                const std::uint32_t flags = get32(r + 4);
                if (flags & HAS_COUNT) set_whole_file_count(inventory, *d, get64(r + 8));
                if (flags & HAS_FREE_SPACE) set_whole_free_space(inventory, *d, get64(r + 16));
                set_whole_path(inventory, *d, {strings + get32(r + 24), get32(r + 28)});
                set_long_path(inventory, *d, {strings + get32(r + 32), get32(r + 36)});
            }
        }
        for (FileEntry* f = d->files; f && next_file < files; f = f->next, ++file_index) {
            if (static_cast<long>(file_index) >= attached) break;
            const unsigned char* r = file_table + next_file * FILE_SIZE;
            if (get32(r) != file_index) continue;
            ++next_file;
            inventory.beyond->take_file(f, {strings + get32(r + 16), get32(r + 4)},
                                        (get32(r + 20) & HAS_SIZE) != 0, get64(r + 8));
        }
    }
    inventory.beyond->recount_files();
    return FullInvRead::applied;
}

StoreFailure write_full_inv(const Inventory& inventory, std::uint64_t generation, dos::File& file) {
    const std::vector<unsigned char> bytes = encode_full_inv(inventory, generation);
    if (!file.write(bytes.data(), bytes.size()) || !file.sync())
        return {FULL_INV_NAME, file.error() ? file.error() : dos::ERR_INVALID};
    if (int error = file.close()) return {FULL_INV_NAME, error};
    return {};
}

}  // namespace talliver
