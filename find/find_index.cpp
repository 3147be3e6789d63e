#include "find/find_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/messages.h"
#include "find/find_index_testing.h"
#include "format/line_format.h"
#include "reports/one_disk_file_reports.h"
#include "store/beyond_records.h"
#include "store/pair_generation.h"
#include "store/stored_integers.h"

namespace talliver {

namespace {

constexpr unsigned char MAGIC[8] = {'T', 'L', 'V', 'F', 'I', 'N', 'D', 0x1A};
constexpr std::uint32_t VERSION = 1;
constexpr std::size_t HEADER_BYTES = 144;
constexpr std::size_t HASHED_HEADER = 56;  // the header up to its own hashes
constexpr std::size_t IDENTITY_AT = 64;
constexpr std::size_t IDENTITY_BYTES = 40;
constexpr std::size_t DIRECTORY_BYTES = 28;
constexpr std::size_t FILE_BYTES = 8;
constexpr std::size_t BIG_SIZE_BYTES = 16;
// Files a trigram bit stands for: small enough that a rare text leaves
// few blocks to check, large enough that the table stays a few bytes a file.
constexpr std::uint32_t BLOCK_FILES = 4096;
constexpr std::uint32_t MAX_BUCKETS = 65536;
constexpr std::uint32_t MIN_BUCKETS = 256;
constexpr std::int32_t CAPPED_SIZE = std::numeric_limits<std::int32_t>::max();

std::uint32_t bucket_count(std::size_t files) {
    std::uint32_t buckets = MIN_BUCKETS;
    while (buckets < MAX_BUCKETS && buckets < files / 8) buckets *= 2;
    return buckets;
}

// The bucket of three folded bytes; buckets is a power of two.
std::uint32_t trigram_bucket(unsigned char a, unsigned char b, unsigned char c,
                             std::uint32_t buckets) {
    const std::uint32_t key = static_cast<std::uint32_t>(a) << 16 |
                              static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c);
    return ((key * 2654435761u) >> 8) & (buckets - 1);
}

std::uint64_t block_hash(const unsigned char* entries, std::size_t entry_bytes,
                         const unsigned char* text, std::size_t text_bytes) {
    ByteHasher hasher;
    hasher.add(entries, entry_bytes);
    hasher.add(text, text_bytes);
    return hasher.digest();
}

// The header up to its hash, the identities after it, and the sections a
// find reads whole.
std::uint64_t fixed_hash(const unsigned char* header,
                         std::span<const std::span<const unsigned char>> sections) {
    ByteHasher hasher;
    hasher.add(header, HASHED_HEADER);
    hasher.add(header + IDENTITY_AT, HEADER_BYTES - IDENTITY_AT);
    for (const std::span<const unsigned char> section : sections)
        hasher.add(section.data(), section.size());
    return hasher.digest();
}

bool ends_with_folded(std::string_view text, std::string_view folded_tail) {
    if (folded_tail.size() > text.size()) return false;
    const std::string_view tail = text.substr(text.size() - folded_tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (ascii_upper(tail[i]) != folded_tail[i]) return false;
    return true;
}

// Whether a file of a directory could hold a path piece: a name holds no
// backslash, so the piece lies in the directory part, or runs from its end
// (up to the piece's last backslash) into the name.
bool path_may_match(std::string_view folded, std::string_view path, std::string_view long_path) {
    const std::string_view head = folded.substr(0, folded.rfind('\\') + 1);
    const auto may = [&](std::string_view directory) {
        return contains_folded(directory, folded) || ends_with_folded(directory, head);
    };
    return may(path) || (!long_path.empty() && may(long_path));
}

// The last of the entries low to high - 1 of a table (stride bytes apart,
// each led by a u32, ascending) whose u32 is not above value; low when the
// entries after it all are.
std::uint32_t last_not_above(const unsigned char* table, std::size_t stride, std::uint32_t low,
                             std::uint32_t high, std::uint32_t value) {
    while (high - low > 1) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (get32(table + std::size_t{mid} * stride) <= value)
            low = mid;
        else
            high = mid;
    }
    return low;
}

// The longest run of bytes that every 8.3 name answering a pattern holds
// as it stands, folded: a run of the base's fixed places, or of the
// extension's (led by the full stop when it starts the extension). A place
// that is "?" or a blank (the padding, which a name need not hold) ends a
// run.
std::string pattern_literal(const FindQuery& query) {
    // Runs are built in place, at most the pattern's 12 places long: the
    // optimiser reads an assignment of one std::string to another here as
    // an overlapping copy, which -Wrestrict refuses in the release build.
    char longest[12];
    char run[12];
    std::size_t longest_size = 0;
    std::size_t run_size = 0;
    const auto keep = [&] {
        if (run_size > longest_size) {
            std::memcpy(longest, run, run_size);
            longest_size = run_size;
        }
        run_size = 0;
    };
    for (int i = 0; i < 12; ++i) {
        const char c = query.pattern[static_cast<std::size_t>(i)];
        if (i == 8) {
            keep();
            run[run_size++] = '.';
            continue;
        }
        if (c == '?' || c == ' ') {
            keep();
            continue;
        }
        run[run_size++] = c;
    }
    keep();
    return std::string(longest, longest_size);
}

// A buffer that grows by doubling and is filled through a pointer: the
// index's text and tables are appended to a few bytes at a time for every
// file, and a container's append for each would cost a call, a capacity
// check and a zero fill of what is written over at once. Its memory is a
// host block: the text of a million long names is tens of megabytes, which
// huge pages fill with a fraction of the page faults.
template <class Byte> class Appender {
public:
    explicit Appender(std::size_t reserve = 0) : block_(take(std::max<std::size_t>(reserve, 64))) {}
    std::size_t size() const { return used_; }
    // Room for count more bytes at the end, to be taken with grow.
    Byte* room(std::size_t count) {
        if (block_.size() - used_ < count) {
            dos::MemoryBlock larger = take(std::max(block_.size() * 2, used_ + count));
            std::memcpy(larger.data(), block_.data(), used_);
            block_ = std::move(larger);
        }
        return data() + used_;
    }
    void grow(std::size_t count) { used_ += count; }
    void append(const void* from, std::size_t count) {
        std::memcpy(room(count), from, count);
        grow(count);
    }
    Byte* data() { return reinterpret_cast<Byte*>(block_.data()); }
    const Byte* data() const { return reinterpret_cast<const Byte*>(block_.data()); }
    std::span<const unsigned char> bytes() const {
        return {reinterpret_cast<const unsigned char*>(block_.data()), used_};
    }

private:
    static dos::MemoryBlock take(std::size_t bytes) {
        dos::MemoryBlock block = dos::allocate_block(bytes);
        if (!block) throw std::bad_alloc();
        return block;
    }
    dos::MemoryBlock block_;
    std::size_t used_ = 0;
};

std::uint64_t load_word(const unsigned char* from) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

void store_word(unsigned char* to, std::uint64_t word) {
    std::memcpy(to, &word, sizeof word);
}

// A word of bytes read from memory, its first byte the most significant,
// as a trigram's key takes them.
std::uint64_t leading_first(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    else
        return word;
}

// A block's trigrams are marked a byte a bucket, MAX_BUCKETS of them: a
// store each, with no load of what was marked before, which a bit set would
// need for every trigram. They are packed into the block's bit set once the
// block is done.
void mark(unsigned char* marks, std::uint64_t key) {
    marks[((static_cast<std::uint32_t>(key) * 2654435761u) >> 8) & (MAX_BUCKETS - 1)] = 1;
}

// Folds size bytes of from to upper case into out and marks their
// trigrams, a byte at a time: for names of fewer than eight bytes, and 8.3
// names of other forms. From is not where out is: a byte just stored and
// read back waits on the store.
void fold_bytes(unsigned char* out, const unsigned char* from, std::size_t size,
                unsigned char* marks) {
    std::uint32_t key = 0;  // the last three folded bytes
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = ascii_upper(from[i]);
        out[i] = c;
        key = (key << 8 | c) & 0xFFFFFF;
        if (i >= 2) mark(marks, key);
    }
}

// Bytes put_folded_dos_name may write: the name, its zero and what follows
// them in its last word.
constexpr std::size_t DOS_NAME_WORDS = 16;

// The first eight bytes of word whose bytes are not a blank, as the top bit
// of each.
std::uint64_t not_blanks(std::uint64_t word) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t other = word ^ 0x2020202020202020ull;
    return (((other & low7) + low7) | other) & ~low7;
}

// The bytes up to the last marked one (top bits as not_blanks gives them).
std::size_t up_to_last(std::uint64_t marked) {
    return marked ? static_cast<std::size_t>(71 - std::countl_zero(marked)) / 8 : 0;
}

// A file's 8.3 name as put_dos_name writes it, folded to upper case, into
// out (DOS_NAME_WORDS bytes) and ended by a zero, its trigrams marked; its
// size. A name of the whole twelve places (the form every medium gives) is
// formed from two words of the record, and its trigrams taken from them,
// with no byte written and read back; any other goes through put_dos_name.
std::size_t put_folded_dos_name(unsigned char* out, const char* file_name, unsigned char* marks) {
    const auto* name = reinterpret_cast<const unsigned char*>(file_name);
    const std::uint64_t front = load_word(name);     // places 0 to 7
    const std::uint64_t back = load_word(name + 4);  // places 4 to 11
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t tops = 0x8080808080808080ull;
    const bool has_zero = (((front - ones) & ~front) | ((back - ones) & ~back)) & tops;
    if (std::endian::native != std::endian::little || has_zero) {
        char dotted[DOS_NAME_MAX];
        const auto size = static_cast<std::size_t>(put_dos_name(dotted, file_name) - dotted);
        fold_bytes(out, reinterpret_cast<const unsigned char*>(dotted), size, marks);
        out[size] = 0;
        return size;
    }
    // The base's places up to its last that is not a blank, then the full
    // stop and the extension's (places 9 to 11) likewise, when it has any.
    const std::size_t base = up_to_last(not_blanks(front));
    const std::uint64_t extension_places = back >> 40;
    const std::size_t extension = up_to_last(not_blanks(extension_places) & 0x808080);
    const auto low_bytes = [](std::size_t count) {
        return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    };
    unsigned __int128 dotted = ascii_upper_bytes(front) & low_bytes(base);
    std::size_t size = base;
    if (extension) {
        const std::uint64_t dot_extension =
            '.' | (ascii_upper_bytes(extension_places) & low_bytes(extension)) << 8;
        dotted |= static_cast<unsigned __int128>(dot_extension) << (8 * base);
        size += 1 + extension;
    }
    // The bytes past the name are zeros: the first of them ends it.
    store_word(out, static_cast<std::uint64_t>(dotted));
    store_word(out + 8, static_cast<std::uint64_t>(dotted >> 64));
    // Trigrams starting at places 0 to 5 from the first eight bytes, the
    // rest from places 6 to 13, each word with its first byte leading.
    const std::uint64_t first = __builtin_bswap64(static_cast<std::uint64_t>(dotted));
    const std::uint64_t second = __builtin_bswap64(static_cast<std::uint64_t>(dotted >> 48));
    for (std::size_t at = 0; at + 2 < size && at < 6; ++at)
        mark(marks, first >> (40 - 8 * at) & 0xFFFFFF);
    for (std::size_t at = 6; at + 2 < size; ++at)
        mark(marks, second >> (40 - 8 * (at - 6)) & 0xFFFFFF);
    return size;
}

// The same for a long name of 8 bytes or more, eight at a time, copying it
// as it stands into kept on the way; no byte past the name's end is read or
// written (the last word read ends where the name does). Six trigrams come
// from each word read, each apart from the others: none waits on the one
// before it.
void fold_words(unsigned char* out, unsigned char* kept, const unsigned char* from,
                std::size_t size, unsigned char* marks) {
    const std::size_t last = size - 8;
    for (std::size_t at = 0; at < last; at += 8) {
        const std::uint64_t word = load_word(from + at);
        store_word(kept + at, word);
        store_word(out + at, ascii_upper_bytes(word));
    }
    const std::uint64_t tail = load_word(from + last);
    store_word(kept + last, tail);
    store_word(out + last, ascii_upper_bytes(tail));
    std::size_t at = 0;
    for (; at + 8 <= size; at += 6) {
        const std::uint64_t word = leading_first(ascii_upper_bytes(load_word(from + at)));
        mark(marks, word >> 40 & 0xFFFFFF);
        mark(marks, word >> 32 & 0xFFFFFF);
        mark(marks, word >> 24 & 0xFFFFFF);
        mark(marks, word >> 16 & 0xFFFFFF);
        mark(marks, word >> 8 & 0xFFFFFF);
        mark(marks, word & 0xFFFFFF);
    }
    // The trigrams left start in the last word.
    const std::uint64_t word = leading_first(ascii_upper_bytes(tail));
    for (; at + 2 < size; ++at) mark(marks, word >> (40 - 8 * (at - last)) & 0xFFFFFF);
}

// The block's marks as its bit set (bit k of a word for its k-th byte),
// eight at a time.
void pack_marks(const unsigned char* marks, std::uint64_t* block_set) {
    for (std::size_t word = 0; word < MAX_BUCKETS / 64; ++word) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            std::uint64_t eight = load_word(marks + word * 64 + k * 8);
            if constexpr (std::endian::native != std::endian::little)
                eight = __builtin_bswap64(eight);
            bits |= (eight * 0x0102040810204080ull) >> 56 << (8 * k);
        }
        block_set[word] = bits;
    }
}

// The index's files are built in ranges, each from a whole number of blocks
// on, on threads of their own where there are processors for them: a range
// needs nothing of the others until they are joined but where its text and
// long names will start, and its blocks are its own.
constexpr std::size_t SET_WORDS = MAX_BUCKETS / 64;
constexpr unsigned MAX_RANGES = 8;
// Fewer files than this a range are not worth a thread.
constexpr std::size_t RANGE_FILES_FROM = 16 * BLOCK_FILES;

// One range of the catalogue's files in the pair's order. Its entries'
// offsets are its own until it is joined (the first range's are the
// file's from the start), and end with one more entry, which closes its
// last block: the next range's first, or the file table's last.
struct FileRange {
    std::uint32_t first = 0;  // the number of its first file
    std::uint32_t files = 0;
    Appender<unsigned char> entries;  // FILE_BYTES a file, and the closing one
    Appender<unsigned char> text;
    Appender<unsigned char> long_names;
    std::vector<unsigned char> big_sizes;
    std::vector<std::uint64_t> block_sets;  // SET_WORDS words a block
    std::vector<unsigned char> block_hashes;

    FileRange(std::size_t files_expected, std::size_t names_expected)
        : entries((files_expected + 1) * FILE_BYTES),
          // The long names are about 32 bytes a name on the media seen so far.
          text(files_expected * 13 + names_expected * 33), long_names(names_expected * 32) {
        block_sets.reserve((files_expected + BLOCK_FILES - 1) / BLOCK_FILES * SET_WORDS);
        block_hashes.reserve((files_expected + BLOCK_FILES - 1) / BLOCK_FILES * 8);
    }

    // The hash of each block from first_block on (the range's own block
    // numbers), its entries (with the one that closes it) and its text.
    void hash_blocks(std::uint32_t first_block) {
        const unsigned char* table = entries.data();
        for (std::uint32_t block = first_block; block * BLOCK_FILES < files; ++block) {
            const std::uint32_t begin_file = block * BLOCK_FILES;
            const std::uint32_t end_file = std::min(files, begin_file + BLOCK_FILES);
            const std::uint32_t begin = get32(table + std::size_t{begin_file} * FILE_BYTES);
            const std::uint32_t end = get32(table + std::size_t{end_file} * FILE_BYTES);
            const std::size_t at = block_hashes.size();
            block_hashes.resize(at + 8);
            put64(block_hashes.data() + at,
                  block_hash(table + std::size_t{begin_file} * FILE_BYTES,
                             (std::size_t{end_file} - begin_file + 1) * FILE_BYTES,
                             text.data() + begin - get32(table), end - begin));
        }
    }

    // Joined: its offsets moved to where its text and long names start in
    // the file, and its blocks hashed.
    void join(std::uint32_t text_at, std::uint32_t long_at) {
        unsigned char* table = entries.data();
        for (std::uint32_t f = 0; f <= files; ++f) {
            unsigned char* entry = table + std::size_t{f} * FILE_BYTES;
            put32(entry, get32(entry) + text_at);
            put32(entry + 4, get32(entry + 4) + long_at);
        }
        hash_blocks(0);
    }
};

// Builds range: up to quota files (no bound when 0) from file, of
// directory dir, on; where firsts is given, the number of the first file
// of dir and of each directory after it goes there (the file table's
// place of the directory's first file). The first range hashes each block
// as it is done, while its bytes are still in the cache; the others cannot
// before they are joined.
void build_range(const DiskEntry* dir, const FileEntry* file, std::uint32_t quota,
                 const Inventory& inventory, FileRange& range, std::vector<std::uint32_t>* firsts) {
    const FileBeyondTable& beyond = inventory.beyond->files;
    FileBeyondTable::Cursor cursor;
    FileBeyondTable::Cursor next_cursor;
    Appender<unsigned char>& entries = range.entries;
    Appender<unsigned char>& text = range.text;
    Appender<unsigned char>& long_names = range.long_names;
    std::vector<unsigned char> marks(MAX_BUCKETS);
    // A block is done: its marks go into its set.
    const auto end_block = [&] {
        range.block_sets.resize(range.block_sets.size() + SET_WORDS);
        pack_marks(marks.data(), range.block_sets.data() + range.block_sets.size() - SET_WORDS);
    };
    const auto put_entry = [&] {
        unsigned char* entry = entries.room(FILE_BYTES);
        put32(entry, static_cast<std::uint32_t>(text.size()));
        put32(entry + 4, static_cast<std::uint32_t>(long_names.size()));
        entries.grow(FILE_BYTES);
    };
    const bool hash_as_done = range.first == 0;
    std::uint32_t& n = range.files;
    if (firsts && dir) firsts->push_back(range.first);
    for (;; file = file->next) {
        while (!file && dir) {
            dir = dir->next;
            if (!dir) break;
            if (firsts) firsts->push_back(range.first + n);
            file = dir->files;
        }
        if (!file || (quota && n == quota)) break;
        // The next record, and its long name, are asked for while this one
        // is worked on: after a scan the records lie where it made them and
        // the names where they came, and each would otherwise be a wait on
        // memory. The name's place depends on the record's address alone.
        if (file->next) {
            __builtin_prefetch(file->next);
            const std::string_view next_text = beyond.name(file->next, next_cursor);
            if (!next_text.empty()) __builtin_prefetch(next_text.data());
        }
        put_entry();
        if (n % BLOCK_FILES == 0 && n > 0) {
            end_block();
            if (hash_as_done) range.hash_blocks(n / BLOCK_FILES - 1);
            std::memset(marks.data(), 0, marks.size());
        }
        // The 8.3 name folded into the text; then the long name, copied as
        // it stands into its section and folded into the text in one pass.
        // Each is ended by a zero.
        unsigned char* out = text.room(DOS_NAME_WORDS);
        const std::size_t name_size = put_folded_dos_name(out, file->file_name, marks.data());
        text.grow(name_size + 1);
        const std::string_view long_text = beyond.name(file, cursor);
        if (!long_text.empty()) {
            const std::size_t size = long_text.size();
            const auto* from = reinterpret_cast<const unsigned char*>(long_text.data());
            unsigned char* kept = long_names.room(size);
            out = text.room(size + 1);
            if (size >= 8) {
                fold_words(out, kept, from, size, marks.data());
            } else {
                std::memcpy(kept, from, size);
                fold_bytes(out, from, size, marks.data());
            }
            long_names.grow(size);
            out[size] = 0;
            text.grow(size + 1);
        }
        if (file->size == CAPPED_SIZE) {
            const std::size_t at = range.big_sizes.size();
            range.big_sizes.resize(at + BIG_SIZE_BYTES);
            put32(range.big_sizes.data() + at, range.first + n);
            put64(range.big_sizes.data() + at + 8,
                  static_cast<std::uint64_t>(whole_size(inventory, *file)));
        }
        ++n;
    }
    put_entry();  // the closing entry
    if (n > 0) {
        end_block();
        if (hash_as_done) range.hash_blocks((n - 1) / BLOCK_FILES);
    }
}

// Everything of the index but its header, which names the pair: a save
// builds it while the pair is still being written.
struct FindIndexBody {
    std::uint32_t directories = 0;
    std::uint32_t files = 0;
    std::uint32_t buckets = 0;
    Appender<unsigned char> directory_table;
    std::vector<std::unique_ptr<FileRange>> ranges;
    std::vector<unsigned char> big_sizes;
    std::vector<unsigned char> trigrams;
    std::vector<unsigned char> block_hashes;
    // The strings section: the long names in file order, then the
    // directories' disk names and paths.
    Appender<char> directory_strings;

    using Pieces = std::vector<std::span<const unsigned char>>;
    // The sections in their order in the file, each in the pieces it is
    // held in.
    std::array<Pieces, 8> sections() const {
        std::array<Pieces, 8> sections;
        sections[0] = {directory_table.bytes()};
        for (const auto& range : ranges) {
            const std::span<const unsigned char> entries = range->entries.bytes();
            // Each range's closing entry is the next one's first.
            sections[1].push_back(
                range == ranges.back() ? entries : entries.first(entries.size() - FILE_BYTES));
            sections[5].push_back(range->text.bytes());
            sections[6].push_back(range->long_names.bytes());
        }
        sections[2] = {big_sizes};
        sections[3] = {trigrams};
        sections[4] = {block_hashes};
        sections[7] = {directory_strings.bytes()};
        return sections;
    }
    std::size_t size_of(const Pieces& pieces) const {
        std::size_t size = 0;
        for (const std::span<const unsigned char> piece : pieces) size += piece.size();
        return size;
    }
};

// A task on a thread of its own, or (on one processor, or when no thread
// is to be had) run when its end is waited for.
std::future<void> start(std::function<void()> task, bool threaded) {
    if (threaded) {
        try {
            return std::async(std::launch::async, std::move(task));
        } catch (const std::system_error&) {
            // Run where it is waited for, as on one processor.
        }
    }
    return std::async(std::launch::deferred, std::move(task));
}

FindIndexBody build_body(const Inventory& inventory) {
    FindIndexBody body;
    // The store's count of records sizes the ranges and the reserves; the
    // files are counted as they come, and the last range takes all that
    // are left.
    const std::size_t expected_files = inventory.file_entries();
    const std::size_t named = inventory.beyond->files.named();
    const auto processors = static_cast<std::size_t>(std::max(1, dos::usable_processors()));
    const std::size_t ranges = std::clamp<std::size_t>(
        std::min<std::size_t>(processors, expected_files / RANGE_FILES_FROM), 1, MAX_RANGES);
    const bool threaded = ranges > 1;
    // Whole blocks a range.
    const std::size_t quota =
        (expected_files / ranges + BLOCK_FILES - 1) / BLOCK_FILES * BLOCK_FILES;
    const std::size_t names_expected = expected_files ? named * quota / expected_files + 64 : 0;
    // The directories' first files: counted by the walk below that starts
    // the ranges, or, in one range, by the range itself.
    std::vector<std::uint32_t> firsts;
    std::vector<std::future<void>> built;
    const auto start_range = [&](const DiskEntry* dir, const FileEntry* file, std::uint32_t first) {
        const bool last = body.ranges.size() + 1 == ranges;
        const std::size_t expected =
            last ? std::max(quota, expected_files - std::min<std::size_t>(first, expected_files))
                 : quota;
        FileRange* range =
            body.ranges.emplace_back(std::make_unique<FileRange>(expected, names_expected)).get();
        range->first = first;
        const auto range_quota = static_cast<std::uint32_t>(last ? 0 : quota);
        std::vector<std::uint32_t>* counted = threaded ? nullptr : &firsts;
        built.push_back(
            start([dir, file, range, range_quota, counted,
                   &inventory] { build_range(dir, file, range_quota, inventory, *range, counted); },
                  threaded));
    };
    std::uint32_t f = 0;
    if (threaded) {
        // The files counted to each range's first, the ranges started as
        // their first files are found.
        for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
            firsts.push_back(f);
            for (const FileEntry* file = dir->files; file; file = file->next, ++f)
                if (body.ranges.size() < ranges && f == body.ranges.size() * quota)
                    start_range(dir, file, f);
        }
    }
    if (body.ranges.empty())
        start_range(inventory.first_disk,
                    inventory.first_disk ? inventory.first_disk->files : nullptr, 0);

    Appender<unsigned char>& directory_table = body.directory_table;
    Appender<char>& directory_strings = body.directory_strings;
    struct DirectoryStrings {
        std::uint32_t disk, disk_length, path, path_length, long_path, long_path_length;
    };
    std::vector<DirectoryStrings> placed;
    const auto put_directory = [&](std::string_view path, std::uint32_t& at,
                                   std::uint32_t& length) {
        at = static_cast<std::uint32_t>(directory_strings.size());
        char* out = directory_strings.room(path.size() + 2);
        length = static_cast<std::uint32_t>(put_dos_directory(out, path) - out);
        directory_strings.grow(length);
    };
    std::uint32_t d = 0;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next, ++d) {
        DirectoryStrings s{};
        s.disk = static_cast<std::uint32_t>(directory_strings.size());
        directory_strings.append(dir->disk_name, ::strnlen(dir->disk_name, 11));
        s.disk_length = static_cast<std::uint32_t>(directory_strings.size()) - s.disk;
        put_directory(whole_path(inventory, *dir), s.path, s.path_length);
        const std::string_view long_path_text = long_path(inventory, *dir);
        if (!long_path_text.empty()) put_directory(long_path_text, s.long_path, s.long_path_length);
        placed.push_back(s);
    }
    for (std::future<void>& range : built) range.get();
    if (!threaded) f = body.ranges.front()->files;
    body.directories = d;
    body.files = f;

    // The ranges joined, each but the first on its own thread.
    std::vector<std::future<void>> joined;
    std::uint32_t text_at = 0;
    std::uint32_t long_at = 0;
    for (const auto& range : body.ranges) {
        if (range != body.ranges.front()) {
            FileRange* into = range.get();
            joined.push_back(
                start([into, text_at, long_at] { into->join(text_at, long_at); }, threaded));
        }
        text_at += static_cast<std::uint32_t>(range->text.size());
        long_at += static_cast<std::uint32_t>(range->long_names.size());
    }

    const std::uint32_t files = f;
    const std::uint32_t buckets = body.buckets = bucket_count(files);
    const std::uint32_t blocks = (files + BLOCK_FILES - 1) / BLOCK_FILES;
    const std::size_t bitmap_bytes = (blocks + 7) / 8;
    std::vector<const std::uint64_t*> block_sets;
    for (const auto& range : body.ranges)
        for (std::size_t at = 0; at < range->block_sets.size(); at += SET_WORDS)
            block_sets.push_back(range->block_sets.data() + at);

    // The table from the blocks' sets, 64 buckets at a time: their rows stay
    // in the cache while every block's word for them is read. A smaller
    // table's bucket is the low bits of the same hash, so the sets fold
    // into it.
    std::vector<unsigned char>& trigrams = body.trigrams;
    trigrams.assign(std::size_t{buckets} * bitmap_bytes, 0);
    for (std::size_t word = 0; word < SET_WORDS; ++word) {
        for (std::uint32_t block = 0; block < blocks; ++block) {
            const auto bit = static_cast<unsigned char>(1u << (block % 8));
            for (std::uint64_t set = block_sets[block][word]; set; set &= set - 1) {
                const std::size_t bucket =
                    (word * 64 + static_cast<std::size_t>(std::countr_zero(set))) & (buckets - 1);
                trigrams[bucket * bitmap_bytes + block / 8] |= bit;
            }
        }
    }

    const std::uint32_t shift = long_at;
    for (std::uint32_t i = 0; i < body.directories; ++i) {
        unsigned char* at = directory_table.room(DIRECTORY_BYTES);
        directory_table.grow(DIRECTORY_BYTES);
        const DirectoryStrings& s = placed[i];
        put32(at, firsts[i]);
        put32(at + 4, shift + s.disk);
        put32(at + 8, s.disk_length);
        put32(at + 12, shift + s.path);
        put32(at + 16, s.path_length);
        put32(at + 20, s.long_path_length ? shift + s.long_path : 0);
        put32(at + 24, s.long_path_length);
    }
    for (std::future<void>& range : joined) range.get();
    for (const auto& range : body.ranges) {
        body.big_sizes.insert(body.big_sizes.end(), range->big_sizes.begin(),
                              range->big_sizes.end());
        body.block_hashes.insert(body.block_hashes.end(), range->block_hashes.begin(),
                                 range->block_hashes.end());
    }
    return body;
}

// The header of the body's file for the pair of generation, standing as
// pair shows it.
std::array<unsigned char, HEADER_BYTES> header_of(const FindIndexBody& body,
                                                  std::uint64_t generation,
                                                  const PairIdentity& pair) {
    std::array<unsigned char, HEADER_BYTES> header{};
    unsigned char* out = header.data();
    std::memcpy(out, MAGIC, sizeof MAGIC);
    put32(out + 8, VERSION);
    put32(out + 12, HEADER_BYTES);
    put64(out + 16, generation);
    put32(out + 24, body.directories);
    put32(out + 28, body.files);
    const auto sections = body.sections();
    put32(out + 32, static_cast<std::uint32_t>(body.size_of(sections[5])));
    put32(out + 36,
          static_cast<std::uint32_t>(body.size_of(sections[6]) + body.size_of(sections[7])));
    put32(out + 40, BLOCK_FILES);
    put32(out + 44, body.buckets);
    put32(out + 48, static_cast<std::uint32_t>(body.big_sizes.size() / BIG_SIZE_BYTES));
    for (std::size_t i = 0; i < 2; ++i) {
        const dos::FileIdentity& id = pair[i];
        const std::size_t at = IDENTITY_AT + IDENTITY_BYTES * i;
        put64(out + at, id.device);
        put64(out + at + 8, id.node);
        put64(out + at + 16, id.size);
        put64(out + at + 24, static_cast<std::uint64_t>(id.modified_ns));
        put64(out + at + 32, static_cast<std::uint64_t>(id.changed_ns));
    }
    // The strings section is hashed as the long names and then the
    // directories' strings: the hash of the two in turn is the hash of the
    // one section they make.
    std::vector<std::span<const unsigned char>> fixed;
    for (const std::size_t section : {0, 2, 3, 4, 6, 7})
        fixed.insert(fixed.end(), sections[section].begin(), sections[section].end());
    put64(out + 56, fixed_hash(out, fixed));
    return header;
}

// The pair as the host shows it now that it stands; a drive that cannot
// tell files apart gives no node, and a find then reads the pair.
PairIdentity standing_pair(const InventoryPaths& paths) {
    PairIdentity pair{};
    if (dos::identify_file(paths.file_inv, pair[0]) != dos::ERR_NONE ||
        dos::identify_file(paths.disk_inv, pair[1]) != dos::ERR_NONE || pair[0].node == 0 ||
        pair[1].node == 0)
        pair = {};
    return pair;
}

void write_body_beside(const FindIndexBody& body, const InventoryPaths& paths,
                       std::uint64_t generation) {
    const std::string target = find_index_path(paths);
    const std::string temporary = target.substr(0, target.size() - 3) + "NEW";
    const std::array<unsigned char, HEADER_BYTES> header =
        header_of(body, generation, standing_pair(paths));
    dos::File file;
    bool written = open_temporary(file, temporary) == dos::ERR_NONE &&
                   file.write(header.data(), header.size());
    for (const FindIndexBody::Pieces& section : body.sections())
        for (const std::span<const unsigned char> piece : section)
            written = written && file.write(piece.data(), piece.size());
    written = written && file.sync() && file.close() == 0 &&
              dos::rename_file(temporary, target) == dos::ERR_NONE;
    if (!written) {
        if (file.is_open()) file.close();
        dos::remove_file(temporary);
    }
    // A failure here is nobody's to show: the next message must not carry it.
    critical_error_text.clear();
    open_error_text.clear();
}

}  // namespace

std::vector<unsigned char> encode_find_index(const Inventory& inventory, std::uint64_t generation,
                                             const PairIdentity& pair) {
    const FindIndexBody body = build_body(inventory);
    const std::array<unsigned char, HEADER_BYTES> header = header_of(body, generation, pair);
    const auto sections = body.sections();
    std::size_t total = header.size();
    for (const FindIndexBody::Pieces& section : sections) total += body.size_of(section);
    std::vector<unsigned char> out(total);
    std::memcpy(out.data(), header.data(), header.size());
    std::size_t at = header.size();
    for (const FindIndexBody::Pieces& section : sections)
        for (const std::span<const unsigned char> piece : section) {
            if (!piece.empty()) std::memcpy(out.data() + at, piece.data(), piece.size());
            at += piece.size();
        }
    return out;
}

std::string find_index_path(const InventoryPaths& paths) {
    return std::string(directory_of(paths.file_inv)) + "\\" + FIND_INV_NAME;
}

void write_find_index_beside(const Inventory& inventory, const InventoryPaths& paths,
                             std::uint64_t generation) {
    write_body_beside(build_body(inventory), paths, generation);
}

namespace {
bool index_left_out = false;
}  // namespace

void leave_out_find_index(bool left_out) {
    index_left_out = left_out;
}

std::size_t build_find_index_alone(const Inventory& inventory) {
    const FindIndexBody body = build_body(inventory);
    std::size_t total = HEADER_BYTES;
    for (const FindIndexBody::Pieces& section : body.sections()) total += body.size_of(section);
    return total;
}

struct FindIndexBuild::State {
    std::future<FindIndexBody> body;
};

FindIndexBuild::FindIndexBuild(const Inventory& inventory) {
    if (index_left_out) return;
    state_ = std::make_unique<State>();
    const auto build = [&inventory] { return build_body(inventory); };
    if (dos::usable_processors() > 1) {
        try {
            state_->body = std::async(std::launch::async, build);
            return;
        } catch (const std::system_error&) {
            // No thread to be had (a limit on them): the index is built
            // when it is written, as on one processor.
        }
    }
    state_->body = std::async(std::launch::deferred, build);
}

FindIndexBuild::~FindIndexBuild() = default;

void FindIndexBuild::write_beside(const InventoryPaths& paths, std::uint64_t generation) {
    if (!state_) return;  // left out for a benchmark
    write_body_beside(state_->body.get(), paths, generation);
}

void reseal_find_index(std::vector<unsigned char>& bytes) {
    if (bytes.size() < HEADER_BYTES) return;
    const std::uint64_t directories = get32(&bytes[24]);
    const std::uint64_t files = get32(&bytes[28]);
    const std::uint64_t block_files = get32(&bytes[40]);
    const std::uint64_t buckets = get32(&bytes[44]);
    if (block_files == 0) return;
    const std::uint64_t blocks = (files + block_files - 1) / block_files;
    const std::uint64_t sizes[] = {directories * DIRECTORY_BYTES,
                                   (files + 1) * FILE_BYTES,
                                   std::uint64_t{get32(&bytes[48])} * BIG_SIZE_BYTES,
                                   buckets * ((blocks + 7) / 8),
                                   blocks * 8,
                                   get32(&bytes[32]),
                                   get32(&bytes[36])};
    std::uint64_t starts[7];
    std::uint64_t at = HEADER_BYTES;
    for (int i = 0; i < 7; ++i) {
        starts[i] = at;
        at += sizes[i];
    }
    if (at != bytes.size()) return;
    const unsigned char* table = bytes.data() + starts[1];
    const unsigned char* text = bytes.data() + starts[5];
    for (std::uint64_t block = 0; block < blocks; ++block) {
        const std::uint64_t first = block * block_files;
        const std::uint64_t last = std::min(files, first + block_files);
        const std::uint64_t begin = get32(table + first * FILE_BYTES);
        const std::uint64_t end = get32(table + last * FILE_BYTES);
        if (begin > end || end > sizes[5]) continue;
        put64(bytes.data() + starts[4] + block * 8,
              block_hash(table + first * FILE_BYTES, (last - first + 1) * FILE_BYTES, text + begin,
                         end - begin));
    }
    const std::span<const unsigned char> fixed[] = {{bytes.data() + starts[0], sizes[0]},
                                                    {bytes.data() + starts[2], sizes[2]},
                                                    {bytes.data() + starts[3], sizes[3]},
                                                    {bytes.data() + starts[4], sizes[4]},
                                                    {bytes.data() + starts[6], sizes[6]}};
    put64(bytes.data() + 56, fixed_hash(bytes.data(), fixed));
}

struct FindIndex::Directory {
    std::uint32_t first_file;
    std::string_view disk_name;
    std::string_view path;
    std::string_view long_path;
};

bool FindIndex::open(std::span<const unsigned char> bytes) {
    *this = FindIndex{};
    if (bytes.size() < HEADER_BYTES || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0 ||
        get32(&bytes[8]) != VERSION || get32(&bytes[12]) != HEADER_BYTES)
        return false;
    const std::uint32_t directories = get32(&bytes[24]);
    const std::uint32_t files = get32(&bytes[28]);
    const std::uint32_t text_bytes = get32(&bytes[32]);
    const std::uint32_t string_bytes = get32(&bytes[36]);
    const std::uint32_t block_files = get32(&bytes[40]);
    const std::uint32_t buckets = get32(&bytes[44]);
    const std::uint32_t big_sizes = get32(&bytes[48]);
    if (block_files == 0 || buckets == 0 || (buckets & (buckets - 1)) != 0) return false;
    if (files > 0 && directories == 0) return false;
    const std::uint64_t blocks = (std::uint64_t{files} + block_files - 1) / block_files;
    const std::uint64_t bitmap_bytes = (blocks + 7) / 8;
    // Every section's size from the header, in 64 bits so that no sum wraps.
    const std::uint64_t sizes[] = {std::uint64_t{directories} * DIRECTORY_BYTES,
                                   (std::uint64_t{files} + 1) * FILE_BYTES,
                                   std::uint64_t{big_sizes} * BIG_SIZE_BYTES,
                                   std::uint64_t{buckets} * bitmap_bytes,
                                   blocks * 8,
                                   text_bytes,
                                   string_bytes};
    std::uint64_t total = HEADER_BYTES;
    for (const std::uint64_t size : sizes) total += size;
    if (total != bytes.size()) return false;

    const unsigned char* at = bytes.data() + HEADER_BYTES;
    const unsigned char* starts[7];
    for (int i = 0; i < 7; ++i) {
        starts[i] = at;
        at += sizes[i];
    }
    // What a find reads whole is checked whole; a block's entries and text
    // are checked when a find first looks into it (check_block).
    const std::span<const unsigned char> fixed[] = {{starts[0], sizes[0]},
                                                    {starts[2], sizes[2]},
                                                    {starts[3], sizes[3]},
                                                    {starts[4], sizes[4]},
                                                    {starts[6], sizes[6]}};
    if (fixed_hash(bytes.data(), fixed) != get64(&bytes[56])) return false;

    directory_table_ = starts[0];
    file_table_ = starts[1];
    big_size_table_ = starts[2];
    trigram_table_ = starts[3];
    block_hash_table_ = starts[4];
    text_ = std::string_view(reinterpret_cast<const char*>(starts[5]), text_bytes);
    strings_ = std::string_view(reinterpret_cast<const char*>(starts[6]), string_bytes);

    // The directory table and the whole-size table point into the rest.
    std::uint32_t previous_first = 0;
    for (std::uint64_t i = 0; i < directories; ++i) {
        const unsigned char* entry = directory_table_ + i * DIRECTORY_BYTES;
        const std::uint32_t first = get32(entry);
        if (first < previous_first || first > files || (i == 0 && first != 0)) return false;
        previous_first = first;
        for (int t = 0; t < 3; ++t) {
            const std::uint64_t offset = get32(entry + 4 + 8 * t);
            const std::uint64_t length = get32(entry + 8 + 8 * t);
            if (offset + length > string_bytes) return false;
        }
        if (get32(entry + 8) > 11 || get32(entry + 16) == 0) return false;
    }
    std::uint64_t previous_big = 0;
    for (std::uint64_t i = 0; i < big_sizes; ++i) {
        const std::uint32_t file = get32(big_size_table_ + i * BIG_SIZE_BYTES);
        if (file >= files || (i > 0 && file <= previous_big)) return false;
        previous_big = file;
    }

    bytes_ = bytes;
    directories_ = directories;
    files_ = files;
    block_files_ = block_files;
    buckets_ = buckets;
    big_sizes_ = big_sizes;
    bitmap_bytes_ = static_cast<std::size_t>(bitmap_bytes);
    blocks_ = static_cast<std::size_t>(blocks);
    checked_.assign(blocks_, 0);
    return true;
}

std::uint64_t FindIndex::generation() const {
    return get64(&bytes_[16]);
}

PairIdentity FindIndex::pair() const {
    PairIdentity pair;
    for (std::size_t i = 0; i < 2; ++i) {
        const unsigned char* at = bytes_.data() + IDENTITY_AT + IDENTITY_BYTES * i;
        pair[i] = {get64(at), get64(at + 8), get64(at + 16),
                   static_cast<std::int64_t>(get64(at + 24)),
                   static_cast<std::int64_t>(get64(at + 32))};
    }
    return pair;
}

bool FindIndex::check_block(std::size_t block) const {
    if (checked_[block]) return checked_[block] == 1;
    const auto first = static_cast<std::uint32_t>(block * block_files_);
    const auto last = static_cast<std::uint32_t>(
        std::min<std::size_t>(files_, (block + 1) * std::size_t{block_files_}));
    bool sound = true;
    std::uint32_t previous_text = get32(file_table_ + std::size_t{first} * FILE_BYTES);
    std::uint32_t previous_long = get32(file_table_ + std::size_t{first} * FILE_BYTES + 4);
    for (std::uint32_t f = first; f <= last && sound; ++f) {
        const std::uint32_t text_at = get32(file_table_ + std::size_t{f} * FILE_BYTES);
        const std::uint32_t long_at = get32(file_table_ + std::size_t{f} * FILE_BYTES + 4);
        sound = text_at >= previous_text && long_at >= previous_long && text_at <= text_.size() &&
                long_at <= strings_.size() && (f != 0 || (text_at == 0 && long_at == 0));
        previous_text = text_at;
        previous_long = long_at;
    }
    if (sound) {
        const std::uint32_t begin = get32(file_table_ + std::size_t{first} * FILE_BYTES);
        const std::uint32_t end = get32(file_table_ + std::size_t{last} * FILE_BYTES);
        sound = (last < files_ || end == text_.size()) &&
                (end == begin || text_[end - 1] == '\0') &&
                block_hash(file_table_ + std::size_t{first} * FILE_BYTES,
                           (std::size_t{last} - first + 1) * FILE_BYTES,
                           reinterpret_cast<const unsigned char*>(text_.data()) + begin,
                           end - begin) == get64(block_hash_table_ + block * 8);
    }
    checked_[block] = sound ? 1 : 2;
    return sound;
}

std::size_t FindIndex::block_room() const {
    // The header's block size is only as sound as the rest: a block holds no
    // more files than the file table does.
    return std::min<std::size_t>(block_files_, files_);
}

FindIndex::Directory FindIndex::directory(std::uint32_t index) const {
    const unsigned char* entry = directory_table_ + std::size_t{index} * DIRECTORY_BYTES;
    const auto text = [&](int s) {
        return strings_.substr(get32(entry + 4 + 8 * s), get32(entry + 8 + 8 * s));
    };
    return {get32(entry), text(0), text(1), text(2)};
}

std::uint32_t FindIndex::directory_of(std::uint32_t file) const {
    // The last directory whose first file is not after this one; directories
    // without files share their first file with the next.
    return last_not_above(directory_table_, DIRECTORY_BYTES, 0, directories_, file);
}

std::string_view FindIndex::text_of(std::uint32_t file) const {
    const std::uint32_t begin = get32(file_table_ + std::size_t{file} * FILE_BYTES);
    const std::uint32_t end = get32(file_table_ + (std::size_t{file} + 1) * FILE_BYTES);
    return text_.substr(begin, end - begin);
}

std::string_view FindIndex::long_name_of(std::uint32_t file) const {
    const std::uint32_t begin = get32(file_table_ + std::size_t{file} * FILE_BYTES + 4);
    const std::uint32_t end = get32(file_table_ + (std::size_t{file} + 1) * FILE_BYTES + 4);
    return strings_.substr(begin, end - begin);
}

FindIndex::Hit FindIndex::hit_of(std::uint32_t file, std::uint32_t dir) const {
    const Directory d = directory(dir);
    Hit hit{file, d.disk_name, d.path, long_name_of(file), false, 0};
    std::uint32_t low = 0;
    std::uint32_t high = big_sizes_;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const std::uint32_t at = get32(big_size_table_ + std::size_t{mid} * BIG_SIZE_BYTES);
        if (at == file) {
            hit.has_whole_size = true;
            hit.whole_size = get64(big_size_table_ + std::size_t{mid} * BIG_SIZE_BYTES + 8);
            break;
        }
        if (at < file)
            low = mid + 1;
        else
            high = mid;
    }
    return hit;
}

std::optional<std::size_t> FindIndex::search(const FindQuery& query, const char* disk_pattern,
                                             const std::function<bool(const Hit&)>& hit) const {
    struct EachHit {
        const FindIndex& index;
        const std::function<bool(const Hit&)>& hit;
        bool take(std::uint32_t file, std::uint32_t dir) { return hit(index.hit_of(file, dir)); }
        bool block_done() { return true; }
    } sink{*this, hit};
    return search_with(query, disk_pattern, sink);
}

std::optional<std::size_t> FindIndex::search_blocks(
    const FindQuery& query, const char* disk_pattern,
    const std::function<bool(std::span<const std::uint32_t> files)>& hits) const {
    // The hits of a block gather here, and go in one call: a text that half
    // the catalogue answers hands over hundreds of thousands of files.
    struct BlockHits {
        const std::function<bool(std::span<const std::uint32_t> files)>& hits;
        std::vector<std::uint32_t> files;
        bool take(std::uint32_t file, std::uint32_t) {
            files.push_back(file);
            return true;
        }
        bool block_done() {
            const bool more = files.empty() || hits(files);
            files.clear();
            return more;
        }
    } sink{hits, {}};
    sink.files.reserve(block_room());
    return search_with(query, disk_pattern, sink);
}

template <class Sink>
std::optional<std::size_t> FindIndex::search_with(const FindQuery& query, const char* disk_pattern,
                                                  Sink& sink) const {
    std::size_t hits = 0;
    if (query.kind == FindKind::nothing || files_ == 0) return hits;

    // The blocks to look into: for a piece of a name, those whose trigrams
    // hold every trigram of the piece, and so for a pattern with a run of
    // fixed bytes, looked for as that run (each file holding it is then
    // checked by the one matcher); for a path or another pattern, all. Each
    // is checked before the first hit goes out, so that a damaged block
    // never leaves a find half answered.
    std::vector<unsigned char> candidates(bitmap_bytes_, 0xFF);
    if (query.kind == FindKind::pattern && !query.pattern_usable) return hits;
    const std::string literal =
        query.kind == FindKind::pattern ? pattern_literal(query) : std::string();
    const bool by_literal = literal.size() >= 2 && literal.find('\0') == std::string::npos;
    const std::string& needle = by_literal ? literal : query.folded;
    const bool by_needle = query.kind == FindKind::piece || by_literal;
    if (by_needle) {
        if (needle.find('\0') != std::string::npos) return hits;
        for (std::size_t i = 0; i + 2 < needle.size(); ++i) {
            const unsigned char* row =
                trigram_table_ +
                std::size_t{trigram_bucket(static_cast<unsigned char>(needle[i]),
                                           static_cast<unsigned char>(needle[i + 1]),
                                           static_cast<unsigned char>(needle[i + 2]), buckets_)} *
                    bitmap_bytes_;
            for (std::size_t b = 0; b < bitmap_bytes_; ++b) candidates[b] &= row[b];
        }
    }
    const auto candidate = [&](std::size_t block) {
        return (candidates[block / 8] & (1u << (block % 8))) != 0;
    };
    for (std::size_t block = 0; block < blocks_; ++block)
        if (candidate(block) && !check_block(block)) return std::nullopt;

    std::uint32_t dir = 0;
    Directory current = directory(0);
    std::uint32_t next_first = files_;
    bool disk_wanted = true;
    bool path_in_directory = false;  // a path piece the directory's path holds
    std::string padded_disk;
    const auto enter = [&](std::uint32_t index) {
        dir = index;
        current = directory(index);
        next_first = index + 1 < directories_ ? directory(index + 1).first_file : files_;
        path_in_directory =
            query.kind == FindKind::path && (contains_folded(current.path, query.folded) ||
                                             contains_folded(current.long_path, query.folded));
        if (disk_pattern) {
            padded_disk.assign(current.disk_name);
            padded_disk.resize(11, ' ');
            disk_wanted = match_disk_name(padded_disk.c_str(), disk_pattern) != 0;
        }
    };
    enter(directory_of(0));
    // A file the search found: in a wanted disk, and answering the query
    // by the one matcher (a piece found in the folded text answers it).
    const auto take = [&](std::uint32_t file, bool matched) {
        // Hits come in order, so the directory is most often the next one.
        if (file >= next_first && dir + 1 < directories_ &&
            (dir + 2 >= directories_ || file < directory(dir + 2).first_file))
            enter(dir + 1);
        if (file < current.first_file || file >= next_first) enter(directory_of(file));
        if (!disk_wanted) return true;
        if (!matched) {
            const std::string_view text = text_of(file);
            const FindNames names{text.substr(0, text.find('\0')), current.path, long_name_of(file),
                                  current.long_path};
            if (!find_matches(query, names)) return true;
        }
        ++hits;
        return sink.take(file, dir);
    };

    std::vector<std::uint64_t> marks;
    const PatternCheck pattern_check(query);
    // Only the 8.3 name answers a pattern: it is matched where it lies, and
    // the rest of take's check is for the hits alone.
    const auto pattern_answers = [&](std::uint32_t file) {
        const std::string_view text = text_of(file);
        return pattern_check.matches(
            text, static_cast<std::size_t>(text_.data() + text_.size() - text.data()));
    };
    std::vector<std::uint32_t> marked_files(by_needle ? block_room() : 0);
    // The hits of one block, false when the sink wants no more.
    const auto look_into = [&](std::size_t block) {
        const auto first = static_cast<std::uint32_t>(block * block_files_);
        const auto last = static_cast<std::uint32_t>(
            std::min<std::size_t>(files_, (block + 1) * std::size_t{block_files_}));
        if (query.kind == FindKind::pattern && !by_literal) {
            for (std::uint32_t file = first; file < last; ++file)
                if (pattern_answers(file) && !take(file, /*matched=*/true)) return false;
            return true;
        }
        const std::uint32_t begin = get32(file_table_ + std::size_t{first} * FILE_BYTES);
        const std::uint32_t end = get32(file_table_ + std::size_t{last} * FILE_BYTES);
        const auto marked_file = [&](std::uint32_t file) {
            return any_marked(marks, get32(file_table_ + std::size_t{file} * FILE_BYTES) - begin,
                              get32(file_table_ + (std::size_t{file} + 1) * FILE_BYTES) - begin);
        };
        if (!by_needle) {
            // A path piece: a directory none of whose paths could hold it
            // is passed over whole, and one whose path holds it answers
            // with every file. In the others a match runs from the
            // directory's end into a name, so the name holds the piece's
            // tail (all after its last backslash): only files whose names
            // do are checked, and none when the piece ends in a backslash.
            const std::string_view tail =
                std::string_view(query.folded).substr(query.folded.rfind('\\') + 1);
            mark_runs(text_.substr(begin, end - begin), tail, marks);
            for (std::uint32_t file = first; file < last; ++file) {
                if (file < current.first_file || file >= next_first) {
                    enter(directory_of(file));
                    if (!path_may_match(query.folded, current.path, current.long_path)) {
                        file = next_first - 1;
                        continue;
                    }
                }
                if (path_in_directory ? !take(file, /*matched=*/true)
                                      : marked_file(file) && !take(file, /*matched=*/false))
                    return false;
            }
            return true;
        }
        // A file answers when a place of its names (between its start and
        // the next file's) is marked: a run holds no NUL, so it never runs
        // from one name into the next.
        mark_runs(text_.substr(begin, end - begin), needle, marks);
        // Only the files from the first mark's to the last's are asked: a
        // rare piece's block holds one or two.
        std::size_t low_word = 0;
        std::size_t high_word = marks.size();
        while (low_word < high_word && marks[low_word] == 0) ++low_word;
        if (low_word == high_word) return true;
        while (marks[high_word - 1] == 0) --high_word;
        const auto file_at = [&](std::uint32_t from_file, std::size_t place) {
            return last_not_above(file_table_, FILE_BYTES, from_file, last,
                                  begin + static_cast<std::uint32_t>(place));
        };
        const std::uint32_t first_marked = file_at(
            first, low_word * 64 + static_cast<std::size_t>(__builtin_ctzll(marks[low_word])));
        const std::uint32_t last_marked = file_at(
            first_marked,
            high_word * 64 - 1 - static_cast<std::size_t>(__builtin_clzll(marks[high_word - 1])));
        // The files are gathered without a branch on each, then taken.
        std::uint32_t from = get32(file_table_ + std::size_t{first_marked} * FILE_BYTES) - begin;
        std::size_t marked = 0;
        for (std::uint32_t file = first_marked; file <= last_marked; ++file) {
            const std::uint32_t to =
                get32(file_table_ + (std::size_t{file} + 1) * FILE_BYTES) - begin;
            marked_files[marked] = file;
            marked += any_marked(marks, from, to) ? 1 : 0;
            from = to;
        }
        // A pattern's fixed run is in each of these files' names; whether the
        // 8.3 name answers the pattern is asked here.
        for (std::size_t i = 0; i < marked; ++i) {
            const std::uint32_t file = marked_files[i];
            if (query.kind == FindKind::pattern
                    ? pattern_answers(file) && !take(file, /*matched=*/true)
                    : !take(file, /*matched=*/query.kind == FindKind::piece))
                return false;
        }
        return true;
    };
    for (std::size_t block = 0; block < blocks_; ++block)
        if (candidate(block) && (!look_into(block) || !sink.block_done())) return hits;
    return hits;
}

}  // namespace talliver
