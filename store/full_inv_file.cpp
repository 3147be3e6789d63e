#include "store/full_inv_file.h"

#include <cstring>
#include <initializer_list>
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
// The media table stands at the end of the string table: a program that
// read these files before the media were kept passes over text no entry
// of its own points to, and so loads the rest of a newer file whole.
constexpr std::size_t MEDIUM_SIZE = 12;

constexpr std::uint32_t HAS_COUNT = 1;
constexpr std::uint32_t HAS_FREE_SPACE = 2;
constexpr std::uint32_t HAS_SIZE = 1;

struct Writer {
    std::vector<unsigned char> directories;
    std::vector<unsigned char> files;
    std::vector<std::pair<std::uint32_t, std::string_view>> media;  // by directory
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
            if (it != beyond.directories.end() && !it->second.medium.empty()) {
                w.media.emplace_back(directory_index, it->second.medium);
            }
            if (it != beyond.directories.end() &&
                (it->second.has_count || it->second.has_free_space ||
                 !it->second.whole_path.empty() || !it->second.long_path.empty())) {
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
    // The media's texts and their table after every other text, so that the
    // rest of the file is the bytes it would be without them.
    std::vector<unsigned char> media;
    for (const auto& [directory, where] : w.media) {
        unsigned char m[MEDIUM_SIZE] = {};
        put32(m, directory);
        const auto [at, length] = w.text(where);
        put32(m + 4, at);
        put32(m + 8, length);
        media.insert(media.end(), m, m + MEDIUM_SIZE);
    }
    const auto media_at = static_cast<std::uint32_t>(media.empty() ? 0 : w.strings.size());
    w.strings.append(media.begin(), media.end());
    std::vector<unsigned char> out(HEADER_SIZE);
    std::memcpy(out.data(), MAGIC, sizeof MAGIC);
    put32(out.data() + 8, VERSION);
    put32(out.data() + 12, HEADER_SIZE);
    put64(out.data() + 16, generation);
    put32(out.data() + 24, static_cast<std::uint32_t>(w.directories.size() / DIRECTORY_SIZE));
    put32(out.data() + 28, static_cast<std::uint32_t>(w.files.size() / FILE_SIZE));
    put64(out.data() + 32, w.strings.size());
    put32(out.data() + 40, static_cast<std::uint32_t>(w.media.size()));
    put32(out.data() + 44, media_at);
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

    // Checked whole first: a damaged file sets nothing. Each table is in
    // ascending order of its first field, its texts within the string table.
    struct TextField {
        std::size_t offset, length;
    };
    auto table_ok = [&](const unsigned char* table, std::uint64_t count, std::size_t size,
                        std::initializer_list<TextField> texts) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char* r = table + i * size;
            if (i > 0 && get32(r) <= get32(r - size)) return false;
            for (const TextField& t : texts)
                if (!text_ok(get32(r + t.offset), get32(r + t.length))) return false;
        }
        return true;
    };
    // Written 0 by the files before the media were kept: none.
    const std::uint64_t media = get32(h + 40);
    const std::uint64_t media_at = get32(h + 44);
    if (media_at + media * MEDIUM_SIZE > string_bytes) return FullInvRead::damaged;
    const unsigned char* media_table = reinterpret_cast<const unsigned char*>(strings) + media_at;
    if (!table_ok(directory_table, directories, DIRECTORY_SIZE, {{24, 28}, {32, 36}}) ||
        !table_ok(file_table, files, FILE_SIZE, {{16, 4}}) ||
        !table_ok(media_table, media, MEDIUM_SIZE, {{4, 8}}))
        return FullInvRead::damaged;

    // A million-file catalogue would otherwise grow the table a rehash at
    // a time, each one over every entry made before.
    inventory.beyond->files.reserve(inventory.beyond->files.size() + files, string_bytes);
    inventory.beyond->recount_files();
    inventory.beyond->directories.reserve(inventory.beyond->directories.size() + directories);

    // Directory and file records in the pair's order, merged with the tables.
    std::uint64_t next_directory = 0;
    std::uint64_t next_medium = 0;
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
        while (next_medium < media &&
               get32(media_table + next_medium * MEDIUM_SIZE) < directory_index)
            ++next_medium;
        if (next_medium < media) {
            const unsigned char* r = media_table + next_medium * MEDIUM_SIZE;
            if (get32(r) == directory_index)
                set_taken_from(inventory, *d, {strings + get32(r + 4), get32(r + 8)});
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
