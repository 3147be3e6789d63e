#include "store/full_inv_file.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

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
constexpr std::size_t STAGE_BYTES = 1 << 18;

// The file in the order it is written: the header, the two tables, then the
// string table as the texts it is made of (views into the catalogue's own
// names and paths, neighbours joined), the media table last.
struct Encoded {
    unsigned char header[HEADER_SIZE] = {};
    std::vector<unsigned char> directories;
    std::vector<unsigned char> files;
    std::vector<std::string_view> texts;
    std::vector<unsigned char> media;
    std::uint64_t string_bytes = 0;

    // Offset and length of text in the string table.
    std::pair<std::uint32_t, std::uint32_t> text(std::string_view t) {
        if (t.empty()) return {0, 0};
        const auto at = static_cast<std::uint32_t>(string_bytes);
        string_bytes += t.size();
        // Names a load read in stand in the file's order: one view for them all.
        if (!texts.empty() && texts.back().data() + texts.back().size() == t.data())
            texts.back() = std::string_view(texts.back().data(), texts.back().size() + t.size());
        else
            texts.push_back(t);
        return {at, static_cast<std::uint32_t>(t.size())};
    }
    std::uint64_t total() const {
        return HEADER_SIZE + directories.size() + files.size() + string_bytes;
    }
};

// False when the catalogue has nothing beyond its records.
bool encode(const Inventory& inventory, std::uint64_t generation, Encoded& e) {
    const BeyondRecords& beyond = *inventory.beyond;
    if (beyond.empty()) return false;
    const FileBeyondTable& kept = beyond.files;
    e.directories.reserve(beyond.directories.size() * DIRECTORY_SIZE);
    // At most one entry a kept file; the tail not used is cut below.
    e.files.resize((kept.named() + kept.sized()) * FILE_SIZE);
    std::size_t file_bytes = 0;
    std::vector<std::pair<std::uint32_t, std::string_view>> media;  // by directory
    std::uint32_t directory_index = 0;
    std::uint32_t file_index = 0;
    FileBeyondTable::Cursor cursor;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next, ++directory_index) {
        if (!beyond.directories.empty()) {
            auto it = beyond.directories.find(d);
            if (it != beyond.directories.end() && !it->second.medium.empty()) {
                media.emplace_back(directory_index, it->second.medium);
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
                const auto [path_at, path_length] = e.text(b.whole_path);
                put32(r + 24, path_at);
                put32(r + 28, path_length);
                const auto [long_at, long_length] = e.text(b.long_path);
                put32(r + 32, long_at);
                put32(r + 36, long_length);
                e.directories.insert(e.directories.end(), r, r + DIRECTORY_SIZE);
            }
        }
        if (kept.empty()) continue;
        const bool sizes = kept.sized() != 0;
        for (const FileEntry* f = d->files; f; f = f->next, ++file_index) {
            const std::string_view name = kept.name(f, cursor);
            const std::uint64_t* size = sizes ? kept.size(f) : nullptr;
            if (name.empty() && !size) continue;
            if (file_bytes == e.files.size()) break;  // a kept file twice in the lists
            unsigned char* r = e.files.data() + file_bytes;
            file_bytes += FILE_SIZE;
            put32(r, file_index);
            const auto [name_at, name_length] = e.text(name);
            put32(r + 4, name_length);
            put64(r + 8, size ? *size : 0);
            put32(r + 16, name_at);
            put32(r + 20, size ? HAS_SIZE : 0);
        }
    }
    e.files.resize(file_bytes);
    // The media's texts and their table after every other text, so that the
    // rest of the file is the bytes it would be without them.
    e.media.reserve(media.size() * MEDIUM_SIZE);
    for (const auto& [directory, where] : media) {
        unsigned char m[MEDIUM_SIZE] = {};
        put32(m, directory);
        const auto [at, length] = e.text(where);
        put32(m + 4, at);
        put32(m + 8, length);
        e.media.insert(e.media.end(), m, m + MEDIUM_SIZE);
    }
    const auto media_at = static_cast<std::uint32_t>(media.empty() ? 0 : e.string_bytes);
    e.string_bytes += e.media.size();
    unsigned char* h = e.header;
    std::memcpy(h, MAGIC, sizeof MAGIC);
    put32(h + 8, VERSION);
    put32(h + 12, HEADER_SIZE);
    put64(h + 16, generation);
    put32(h + 24, static_cast<std::uint32_t>(e.directories.size() / DIRECTORY_SIZE));
    put32(h + 28, static_cast<std::uint32_t>(e.files.size() / FILE_SIZE));
    put64(h + 32, e.string_bytes);
    put32(h + 40, static_cast<std::uint32_t>(media.size()));
    put32(h + 44, media_at);
    return true;
}

// Hands the file's bytes to put in order; false as soon as put fails.
template <typename Put> bool emit(const Encoded& e, Put put) {
    if (!put(e.header, HEADER_SIZE) || !put(e.directories.data(), e.directories.size()) ||
        !put(e.files.data(), e.files.size()))
        return false;
    for (const std::string_view t : e.texts)
        if (!put(t.data(), t.size())) return false;
    return put(e.media.data(), e.media.size());
}

// Where each table stands in a file whose header is sound.
struct Layout {
    std::uint64_t directories = 0;
    std::uint64_t files = 0;
    std::uint64_t string_bytes = 0;
    std::uint64_t tables = 0;      // the header and both tables: where the strings start
    std::uint64_t generation = 0;  // of the pair it was saved with
};

// False unless h, the header of a file of length bytes, is sound.
bool read_layout(const unsigned char* h, std::uint64_t length, Layout& layout) {
    if (length < HEADER_SIZE || std::memcmp(h, MAGIC, sizeof MAGIC) != 0 ||
        get32(h + 8) != VERSION || get32(h + 12) != HEADER_SIZE)
        return false;
    layout.directories = get32(h + 24);
    layout.files = get32(h + 28);
    layout.string_bytes = get64(h + 32);
    layout.tables = HEADER_SIZE + layout.directories * DIRECTORY_SIZE + layout.files * FILE_SIZE;
    layout.generation = get64(h + 16);
    return layout.string_bytes <= length && layout.tables == length - layout.string_bytes;
}

FullInvRead read_header(const unsigned char* h, std::uint64_t length, std::uint64_t generation,
                        Layout& layout) {
    if (!read_layout(h, length, layout)) return FullInvRead::damaged;
    return layout.generation == generation ? FullInvRead::applied : FullInvRead::other_pair;
}

// A sound file's tables where they stand, and how many of its file
// entries hold a name and a size.
struct Tables {
    const unsigned char* directories = nullptr;
    std::uint64_t directory_count = 0;
    const unsigned char* files = nullptr;
    std::uint64_t file_count = 0;
    const unsigned char* media = nullptr;
    std::uint64_t media_count = 0;
    const char* strings = nullptr;
    std::uint64_t named = 0;
    std::uint64_t sized = 0;
};

// Checked whole before any of it is used, so that a damaged file sets
// nothing: each table is in ascending order of its first field, its texts
// within the string table. head holds the header and both tables (layout's
// tables bytes).
bool check_tables(const unsigned char* head, const Layout& layout, const char* strings, Tables& t) {
    const std::uint64_t string_bytes = layout.string_bytes;
    t.directories = head + HEADER_SIZE;
    t.directory_count = layout.directories;
    t.files = t.directories + layout.directories * DIRECTORY_SIZE;
    t.file_count = layout.files;
    t.strings = strings;
    auto text_ok = [&](std::uint32_t at, std::uint32_t length) {
        return std::uint64_t{at} + length <= string_bytes;
    };
    struct TextField {
        std::size_t offset, length;
    };
    auto table_ok = [&](const unsigned char* table, std::uint64_t count, std::size_t size,
                        std::initializer_list<TextField> texts) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char* r = table + i * size;
            if (i > 0 && get32(r) <= get32(r - size)) return false;
            for (const TextField& f : texts)
                if (!text_ok(get32(r + f.offset), get32(r + f.length))) return false;
        }
        return true;
    };
    // Written 0 by the files before the media were kept: none.
    t.media_count = get32(head + 40);
    const std::uint64_t media_at = get32(head + 44);
    if (media_at + t.media_count * MEDIUM_SIZE > string_bytes) return false;
    t.media = reinterpret_cast<const unsigned char*>(strings) + media_at;
    if (!table_ok(t.directories, t.directory_count, DIRECTORY_SIZE, {{24, 28}, {32, 36}}) ||
        !table_ok(t.media, t.media_count, MEDIUM_SIZE, {{4, 8}}))
        return false;
    for (std::uint64_t i = 0; i < t.file_count; ++i) {
        const unsigned char* r = t.files + i * FILE_SIZE;
        if (i > 0 && get32(r) <= get32(r - FILE_SIZE)) return false;
        const std::uint32_t length = get32(r + 4);
        if (!text_ok(get32(r + 16), length)) return false;
        t.named += length != 0;
        t.sized += (get32(r + 20) & HAS_SIZE) != 0;
    }
    return true;
}

// Makes kept ready for the file entries of t; true when their names are to
// stay in the block they were read into (string_block, then taken), false
// when the table has names of its own already and they are copied in
// beside them.
bool prepare_names(FileBeyondTable& kept, const Tables& t, const Layout& layout,
                   dos::MemoryBlock& string_block) {
    const bool in_block = t.named != 0 && kept.named() == 0 && kept.adopt_names(string_block);
    // A million-file catalogue would otherwise grow the tables a rehash at
    // a time, each one over every entry made before.
    kept.reserve(t.sized, in_block ? 0 : layout.string_bytes);
    return in_block;
}

// No record took a name from the block: it goes.
void drop_unused_block(FileBeyondTable& kept, bool in_block) {
    if (in_block && kept.named() == 0) {
        dos::MemoryBlock none;
        kept.adopt_names(none);
    }
}

// The directory records in the pair's order, each given its entries of the
// directory and media tables.
struct DirectoryMerge {
    std::uint64_t next_directory = 0;
    std::uint64_t next_medium = 0;
    std::uint32_t directory_index = 0;

    bool done(const Tables& t) const {
        return next_directory == t.directory_count && next_medium == t.media_count;
    }
    void apply(BeyondRecords& beyond, const Tables& t, const DiskEntry& d) {
        const char* strings = t.strings;
        while (next_directory < t.directory_count &&
               get32(t.directories + next_directory * DIRECTORY_SIZE) < directory_index)
            ++next_directory;
        if (next_directory < t.directory_count) {
            const unsigned char* r = t.directories + next_directory * DIRECTORY_SIZE;
            if (get32(r) == directory_index) {
                const std::uint32_t flags = get32(r + 4);
                if (flags & HAS_COUNT) set_whole_file_count(beyond, d, get64(r + 8));
                if (flags & HAS_FREE_SPACE) set_whole_free_space(beyond, d, get64(r + 16));
                set_whole_path(beyond, d, {strings + get32(r + 24), get32(r + 28)});
                set_long_path(beyond, d, {strings + get32(r + 32), get32(r + 36)});
            }
        }
        while (next_medium < t.media_count &&
               get32(t.media + next_medium * MEDIUM_SIZE) < directory_index)
            ++next_medium;
        if (next_medium < t.media_count) {
            const unsigned char* r = t.media + next_medium * MEDIUM_SIZE;
            if (get32(r) == directory_index)
                set_taken_from(beyond, d, {strings + get32(r + 4), get32(r + 8)});
        }
        ++directory_index;
    }
};

// The file records in the pair's order (each directory's list in turn),
// each given its entry of the file table; of them only the first attached.
struct FileMerge {
    std::uint64_t next_file = 0;
    std::uint32_t file_index = 0;
    bool in_block = false;

    bool done(const Tables& t) const { return next_file == t.file_count; }
    void apply(FileBeyondTable& kept, const Tables& t, const DiskEntry& d, long attached) {
        for (const FileEntry* f = d.files; f && next_file < t.file_count;
             f = f->next, ++file_index) {
            if (static_cast<long>(file_index) >= attached) break;
            const unsigned char* r = t.files + next_file * FILE_SIZE;
            if (get32(r) != file_index) continue;
            ++next_file;
            // Each was kept because it differs from the record: taken as it stands.
            const NameRef name{get32(r + 16), get32(r + 4)};
            if (in_block)
                kept.take_name(f, name);
            else if (name.length)
                kept.set_name(f, {t.strings + name.at, name.length});
            if (get32(r + 20) & HAS_SIZE) kept.set_size(f, get64(r + 8));
        }
    }
};

// Sets the extras from a file whose header and tables are head (layout's
// tables bytes) and whose string table is string_block; nothing unless all
// is sound. The names stay where they are, in the block.
FullInvRead apply_tables(Inventory& inventory, const unsigned char* head, const Layout& layout,
                         dos::MemoryBlock string_block, long attached) {
    Tables t;
    if (!check_tables(head, layout, string_block.data(), t)) return FullInvRead::damaged;
    BeyondRecords& beyond = *inventory.beyond;
    FileMerge files;
    files.in_block = prepare_names(beyond.files, t, layout, string_block);
    beyond.recount_files();
    beyond.directories.reserve(beyond.directories.size() + t.directory_count);
    DirectoryMerge directories;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        directories.apply(beyond, t, *d);
        files.apply(beyond.files, t, *d, attached);
    }
    drop_unused_block(beyond.files, files.in_block);
    beyond.recount_files();
    return FullInvRead::applied;
}

// As much as is asked, or to the end; -1 on a failure. Source is the load's
// own file or the second thread's (dos::File, dos::DetachedFile).
template <class Source> long read_fully(Source& file, void* into, std::size_t bytes) {
    std::size_t got = 0;
    while (got < bytes) {
        const long n = file.read(static_cast<char*>(into) + got, bytes - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// Where reading the body after a sound header ended.
enum class BodyRead {
    read,
    no_memory,   // no memory for the tables
    failed,      // a read failed
    short_file,  // the file shrank while it was read: not the file the header gave
};

// The header and both tables into one block, the strings into the block
// the names will stay in, at the lengths the header gave.
template <class Source>
BodyRead read_body(Source& file, const unsigned char* header, const Layout& layout,
                   dos::MemoryBlock& head, dos::MemoryBlock& strings) {
    head = dos::allocate_block(layout.tables);
    strings = dos::allocate_block(layout.string_bytes);
    if (!head || !strings) return BodyRead::no_memory;
    std::memcpy(head.data(), header, HEADER_SIZE);
    const std::size_t table_bytes = layout.tables - HEADER_SIZE;
    const long tables = read_fully(file, head.data() + HEADER_SIZE, table_bytes);
    if (tables < 0) return BodyRead::failed;
    const long texts = read_fully(file, strings.data(), layout.string_bytes);
    if (texts < 0) return BodyRead::failed;
    if (static_cast<std::size_t>(tables) != table_bytes ||
        static_cast<std::uint64_t>(texts) != layout.string_bytes)
        return BodyRead::short_file;
    return BodyRead::read;
}

// The load's part on a second processor: the file is read and checked on a
// thread of its own while the pair's records are built, and its file
// entries are tied to each directory as the build finishes it, into a table
// of the thread's own. finish() then gives the catalogue that table and
// the directories' entries, once the pair's generation shows the file to
// be its own; the outcomes, and the order in which they are decided, are
// those of read_full_inv after the build.
class FullInvAhead final : public FurtherAhead {
public:
    FullInvAhead(dos::DetachedFile file, const Inventory& inventory, const BuildProgress& progress)
        : file_(std::move(file)), inventory_(inventory), progress_(progress),
          worker_([this] { run(); }) {}
    ~FullInvAhead() override {
        stop_.store(true, std::memory_order_relaxed);
        if (worker_.joinable()) worker_.join();
    }

    std::optional<FurtherLoad> finish(Inventory& inventory, std::uint64_t generation, long attached,
                                      int& error) override {
        worker_.join();
        if (thrown_) std::rethrow_exception(thrown_);
        switch (read_) {
        case Read::header_failed:
            return unreadable(error);
        case Read::damaged:
            return FurtherLoad::damaged;
        default:
            break;
        }
        if (layout_.generation != generation) return FurtherLoad::other_pair;
        switch (read_) {
        case Read::no_memory:
            error = dos::ERR_NO_MEMORY;
            return FurtherLoad::unreadable;
        case Read::body_failed:
            return unreadable(error);
        case Read::tables_damaged:
            return FurtherLoad::damaged;
        default:
            break;
        }
        // Every record the thread gave an entry is one the build attached,
        // in a catalogue that had nothing beyond its records: else the
        // ordinary way.
        BeyondRecords& beyond = *inventory.beyond;
        if (static_cast<long>(files_.file_index) > attached || !beyond.empty()) return std::nullopt;
        beyond.take_whole(std::move(staged_));
        drop_unused_block(beyond.files, files_.in_block);
        beyond.recount_files();
        return FurtherLoad::taken;
    }

private:
    // Where the thread's reading ended.
    enum class Read {
        sound,
        header_failed,   // reading the header failed
        damaged,         // the header is not sound, or the file shorter than one
        no_memory,       // no memory for the tables
        body_failed,     // reading the tables failed
        tables_damaged,  // the file shrank while read, or its tables are not sound
    };

    FurtherLoad unreadable(int& error) const {
        error = file_.failure();
        if (!error) error = dos::ERR_INVALID;
        return FurtherLoad::unreadable;
    }

    Read read_file() {
        unsigned char header[HEADER_SIZE];
        const long got = read_fully(file_, header, HEADER_SIZE);
        if (got < 0) return Read::header_failed;
        if (static_cast<std::size_t>(got) < HEADER_SIZE ||
            !read_layout(header, static_cast<std::uint64_t>(file_.length()), layout_))
            return Read::damaged;
        switch (read_body(file_, header, layout_, head_, strings_)) {
        case BodyRead::read:
            break;
        case BodyRead::no_memory:
            return Read::no_memory;
        case BodyRead::failed:
            return Read::body_failed;
        case BodyRead::short_file:
            return Read::tables_damaged;
        }
        if (!check_tables(reinterpret_cast<const unsigned char*>(head_.data()), layout_,
                          strings_.data(), tables_))
            return Read::tables_damaged;
        return Read::sound;
    }

    // Gives each directory the build finishes its entries, and its files
    // theirs, until the build ends or every entry has its record.
    void attach() {
        files_.in_block = prepare_names(staged_.files, tables_, layout_, strings_);
        staged_.recount_files();
        staged_.directories.reserve(tables_.directory_count);
        const DiskEntry* done = nullptr;  // the last directory given its entries
        while (!files_.done(tables_) || !directories_.done(tables_)) {
            const std::uint64_t seen = progress_.mark();
            const bool ended = progress_.ended();
            const DiskEntry* finished = progress_.finished();
            while (done != finished && (!files_.done(tables_) || !directories_.done(tables_))) {
                if (stop_.load(std::memory_order_relaxed)) return;
                done = done ? done->next : inventory_.first_disk;
                directories_.apply(staged_, tables_, *done);
                files_.apply(staged_.files, tables_, *done, std::numeric_limits<long>::max());
            }
            if (ended || stop_.load(std::memory_order_relaxed)) return;
            if (done == finished) progress_.wait(seen);
        }
    }

    void run() {
        try {
            read_ = read_file();
            if (read_ == Read::sound) attach();
        } catch (...) {
            thrown_ = std::current_exception();
        }
        // The tables are of no more use: given back here, not on the way
        // out of the load.
        head_ = dos::MemoryBlock();
    }

    dos::DetachedFile file_;
    const Inventory& inventory_;
    const BuildProgress& progress_;
    std::atomic<bool> stop_{false};
    // The thread's own until finish() has joined it.
    Read read_ = Read::damaged;
    Layout layout_;
    dos::MemoryBlock head_;
    dos::MemoryBlock strings_;
    Tables tables_;
    BeyondRecords staged_{BeyondRecords::Apart{}};
    DirectoryMerge directories_;
    FileMerge files_;
    std::exception_ptr thrown_;
    std::thread worker_;  // last: started once everything it uses stands
};

}  // namespace

std::vector<unsigned char> encode_full_inv(const Inventory& inventory, std::uint64_t generation) {
    Encoded e;
    if (!encode(inventory, generation, e)) return {};
    std::vector<unsigned char> out;
    out.reserve(e.total());
    emit(e, [&](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        out.insert(out.end(), p, p + bytes);
        return true;
    });
    return out;
}

FullInvRead apply_full_inv(Inventory& inventory, std::span<const unsigned char> bytes,
                           std::uint64_t generation, long attached) {
    Layout layout;
    if (bytes.size() < HEADER_SIZE) return FullInvRead::damaged;
    const FullInvRead header = read_header(bytes.data(), bytes.size(), generation, layout);
    if (header != FullInvRead::applied) return header;
    dos::MemoryBlock strings = dos::allocate_block(layout.string_bytes);
    if (!strings) return FullInvRead::damaged;
    if (layout.string_bytes)
        std::memcpy(strings.data(), bytes.data() + layout.tables, layout.string_bytes);
    return apply_tables(inventory, bytes.data(), layout, std::move(strings), attached);
}

FurtherLoad read_full_inv(Inventory& inventory, dos::File& file, std::uint64_t generation,
                          long attached, int& error) {
    const auto failed_read = [&] {
        error = file.error() ? file.error() : dos::ERR_INVALID;
        return FurtherLoad::unreadable;
    };
    const long length = file.length();
    if (length < 0) {
        error = file.error();
        return FurtherLoad::unreadable;
    }
    unsigned char header[HEADER_SIZE];
    const long got = read_fully(file, header, HEADER_SIZE);
    if (got < 0) return failed_read();
    Layout layout;
    if (static_cast<std::size_t>(got) < HEADER_SIZE) return FurtherLoad::damaged;
    switch (read_header(header, static_cast<std::uint64_t>(length), generation, layout)) {
    case FullInvRead::applied:
        break;
    case FullInvRead::other_pair:
        return FurtherLoad::other_pair;
    case FullInvRead::damaged:
        return FurtherLoad::damaged;
    }
    dos::MemoryBlock head;
    dos::MemoryBlock strings;
    switch (read_body(file, header, layout, head, strings)) {
    case BodyRead::read:
        break;
    case BodyRead::no_memory:
        error = dos::ERR_NO_MEMORY;
        return FurtherLoad::unreadable;
    case BodyRead::failed:
        return failed_read();
    case BodyRead::short_file:
        return FurtherLoad::damaged;
    }
    return apply_tables(inventory, reinterpret_cast<const unsigned char*>(head.data()), layout,
                        std::move(strings), attached) == FullInvRead::applied
               ? FurtherLoad::taken
               : FurtherLoad::damaged;
}

std::unique_ptr<FurtherAhead> read_full_inv_ahead(const Inventory& inventory,
                                                  std::string_view dos_path,
                                                  const BuildProgress& progress) {
    dos::DetachedFile file = dos::open_detached(dos_path);
    if (!file.is_open()) return nullptr;
    try {
        return std::make_unique<FullInvAhead>(std::move(file), inventory, progress);
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: after the build, as on one processor
    }
}

namespace {

// Writes the bytes of e into file, synced and closed.
StoreFailure write_encoded(const Encoded& e, dos::File& file) {
    // Short texts gathered into one buffer, long runs written as they stand.
    std::vector<unsigned char> staged;
    staged.reserve(STAGE_BYTES);
    const auto flush = [&] {
        const bool wrote = staged.empty() || file.write(staged.data(), staged.size());
        staged.clear();
        return wrote;
    };
    const bool wrote = emit(e,
                            [&](const void* data, std::size_t bytes) {
                                if (staged.size() + bytes > STAGE_BYTES && !flush()) return false;
                                if (bytes >= STAGE_BYTES) return file.write(data, bytes);
                                const auto* p = static_cast<const unsigned char*>(data);
                                staged.insert(staged.end(), p, p + bytes);
                                return true;
                            }) &&
                       flush();
    if (!wrote || !file.sync())
        return {FULL_INV_NAME, file.error() ? file.error() : dos::ERR_INVALID};
    if (int error = file.close()) return {FULL_INV_NAME, error};
    return {};
}

// Encoded on a thread of its own while the pair is written: the walk over
// every record is the encoding's cost, and the catalogue stands still until
// the save is done. Only the header's generation waits for the pair.
class FullInvPrepared final : public FurtherPrepared {
public:
    explicit FullInvPrepared(const Inventory& inventory)
        : encoded_(std::async(std::launch::async, [&inventory] {
              Encoded e;
              encode(inventory, 0, e);
              return e;
          })) {}
    ~FullInvPrepared() override {
        if (encoded_.valid()) encoded_.wait();
    }

    StoreFailure write(std::uint64_t generation, dos::File& file) override {
        Encoded e = encoded_.get();
        put64(e.header + 16, generation);
        return write_encoded(e, file);
    }

private:
    std::future<Encoded> encoded_;
};

}  // namespace

std::unique_ptr<FurtherPrepared> prepare_full_inv(const Inventory& inventory) {
    try {
        return std::make_unique<FullInvPrepared>(inventory);
    } catch (const std::system_error&) {
        return nullptr;  // no thread to be had: encoded as it is written
    }
}

StoreFailure write_full_inv(const Inventory& inventory, std::uint64_t generation, dos::File& file) {
    Encoded e;
    encode(inventory, generation, e);
    return write_encoded(e, file);
}

}  // namespace talliver
