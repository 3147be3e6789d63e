// The search index against its old steps transcribed here. First the
// trigram table, gathered block by block: each trigram of every name (the
// 8.3 name and the long name, as the index's text holds them) setting its
// block's bit in its bucket's row at once. Then the whole file, byte for
// byte, against the old encoder, built in one range and in several.
// Generated catalogues around the block size, so that full blocks, a part
// block and a lone file are all there, and large enough for the largest
// table, which no smaller one is folded into.
#include <gtest/gtest.h>

#include <sched.h>

#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/ascii_case.h"
#include "find/find_index.h"
#include "format/line_format.h"
#include "store/beyond_records.h"
#include "store/pair_generation.h"
#include "store/stored_integers.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/processors.h"

namespace talliver {
namespace {

constexpr std::size_t HEADER_BYTES = 144;
constexpr std::uint32_t BLOCK_FILES = 4096;

std::uint32_t old_bucket(unsigned char a, unsigned char b, unsigned char c, std::uint32_t buckets) {
    const std::uint32_t key = static_cast<std::uint32_t>(a) << 16 |
                              static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c);
    return ((key * 2654435761u) >> 8) & (buckets - 1);
}

// The old marking, over the index's own text: file f's names are the
// text from its entry's offset to the next one's, each ended by a zero.
std::vector<unsigned char> old_trigrams(const std::vector<unsigned char>& index) {
    const std::uint32_t directories = get32(&index[24]);
    const std::uint32_t files = get32(&index[28]);
    const std::uint32_t buckets = get32(&index[44]);
    const std::uint32_t big = get32(&index[48]);
    const std::uint32_t blocks = (files + BLOCK_FILES - 1) / BLOCK_FILES;
    const std::size_t bitmap_bytes = (blocks + 7) / 8;
    const std::size_t file_table = HEADER_BYTES + std::size_t{directories} * 28;
    const std::size_t text = file_table + (std::size_t{files} + 1) * 8 + std::size_t{big} * 16 +
                             std::size_t{buckets} * bitmap_bytes + std::size_t{blocks} * 8;
    std::vector<unsigned char> trigrams(std::size_t{buckets} * bitmap_bytes);
    for (std::uint32_t f = 0; f < files; ++f) {
        const std::uint32_t block = f / BLOCK_FILES;
        std::size_t begin = text + get32(&index[file_table + std::size_t{f} * 8]);
        const std::size_t end = text + get32(&index[file_table + (std::size_t{f} + 1) * 8]);
        while (begin < end) {
            const std::size_t stop =
                begin + std::strlen(reinterpret_cast<const char*>(&index[begin]));
            for (std::size_t i = begin; i + 2 < stop; ++i)
                trigrams[old_bucket(index[i], index[i + 1], index[i + 2], buckets) * bitmap_bytes +
                         block / 8] |= static_cast<unsigned char>(1u << (block % 8));
            begin = stop + 1;
        }
    }
    return trigrams;
}

TEST(FindIndexSameness, TrigramTableIsWhatMarkingEachTrigramAtOnceMade) {
    std::mt19937 random(29);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~!$\x80\xe9";
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    for (const int total : {0, 1, 3, 4095, 4096, 4097, 3 * 4096 + 17, 40000, 270000}) {
        Inventory inventory;
        int made = 0;
        int directory = 0;
        while (made < total) {
            const std::string subdir = directory == 0 ? " " : "D" + std::to_string(directory);
            DiskEntry* dir = test::add_dir(inventory, "DISK", subdir.c_str());
            ++directory;
            const int count = std::min(total - made, 1 + static_cast<int>(pick(900)));
            for (int i = 0; i < count; ++i, ++made) {
                // Names in name order: a running number leads, random letters follow.
                char base[12];  // room for any int, though i stays below 900
                std::snprintf(base, sizeof base, "%05d", i);
                for (int k = 5; k < 8; ++k) base[k] = letters[pick(sizeof letters - 1)];
                base[8] = '\0';
                std::string name = std::string(base) + ".";
                for (int k = 0; k < 3; ++k) name += letters[pick(sizeof letters - 1)];
                FileEntry* file = test::add_file(inventory, dir, name.c_str());
                if (pick(3) == 0) {
                    std::string long_text = "Long name ";
                    for (unsigned k = pick(40); k > 0; --k)
                        long_text += letters[pick(sizeof letters - 1)];
                    set_long_name(inventory, *file, long_text);
                }
            }
        }
        const std::vector<unsigned char> index = encode_find_index(inventory, 7, PairIdentity{});
        const std::vector<unsigned char> expected = old_trigrams(index);
        const std::uint32_t directories = get32(&index[24]);
        const std::uint32_t files = get32(&index[28]);
        ASSERT_EQ(files, static_cast<std::uint32_t>(total));
        const std::size_t at = HEADER_BYTES + std::size_t{directories} * 28 +
                               (std::size_t{files} + 1) * 8 + std::size_t{get32(&index[48])} * 16;
        ASSERT_LE(at + expected.size(), index.size());
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), index.begin() + static_cast<long>(at)))
            << total << " files";
    }
}

// Today's encoder, step for step as it stood before the builder was made
// faster: the bytes every later builder must give. Each trigram's bucket is
// taken in the table's own size at once (the folding of the largest table
// into a smaller one is the test above's to check).
std::vector<unsigned char> old_encode(const Inventory& inventory, std::uint64_t generation,
                                      const PairIdentity& pair) {
    std::vector<unsigned char> directory_table, file_table, big_sizes, text, long_names,
        directory_strings;
    struct Strings {
        std::uint32_t disk, disk_length, path, path_length, long_path, long_path_length;
    };
    std::vector<Strings> placed;
    std::vector<std::vector<std::uint32_t>> block_trigrams;  // each block's keys
    const auto put_entry = [&] {
        unsigned char entry[8];
        put32(entry, static_cast<std::uint32_t>(text.size()));
        put32(entry + 4, static_cast<std::uint32_t>(long_names.size()));
        file_table.insert(file_table.end(), entry, entry + 8);
    };
    const auto put_folded = [&](std::string_view from, std::vector<std::uint32_t>& keys) {
        std::uint32_t key = 0;
        for (std::size_t i = 0; i < from.size(); ++i) {
            const auto c = static_cast<unsigned char>(ascii_upper(from[i]));
            text.push_back(c);
            key = (key << 8 | c) & 0xFFFFFF;
            if (i >= 2) keys.push_back(key);
        }
        text.push_back(0);
    };
    const auto put_directory = [&](std::string_view path, std::uint32_t& at,
                                   std::uint32_t& length) {
        at = static_cast<std::uint32_t>(directory_strings.size());
        char out[1024];
        length = static_cast<std::uint32_t>(put_dos_directory(out, path) - out);
        directory_strings.insert(directory_strings.end(), out, out + length);
    };
    std::uint32_t d = 0;
    std::uint32_t f = 0;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next, ++d) {
        Strings s{};
        s.disk = static_cast<std::uint32_t>(directory_strings.size());
        directory_strings.insert(directory_strings.end(), dir->disk_name,
                                 dir->disk_name + ::strnlen(dir->disk_name, 11));
        s.disk_length = static_cast<std::uint32_t>(directory_strings.size()) - s.disk;
        put_directory(whole_path(inventory, *dir), s.path, s.path_length);
        const std::string_view long_path_text = long_path(inventory, *dir);
        if (!long_path_text.empty()) put_directory(long_path_text, s.long_path, s.long_path_length);
        placed.push_back(s);
        directory_table.resize(directory_table.size() + 28);
        put32(directory_table.data() + directory_table.size() - 28, f);
        for (const FileEntry* file = dir->files; file; file = file->next, ++f) {
            if (f % BLOCK_FILES == 0) block_trigrams.emplace_back();
            put_entry();
            char name[DOS_NAME_MAX];
            put_folded(std::string_view(name, static_cast<std::size_t>(
                                                  put_dos_name(name, file->file_name) - name)),
                       block_trigrams.back());
            const std::string_view long_text = long_name(inventory, *file);
            if (!long_text.empty()) {
                put_folded(long_text, block_trigrams.back());
                long_names.insert(long_names.end(), long_text.begin(), long_text.end());
            }
            if (file->size == INT32_MAX) {
                big_sizes.resize(big_sizes.size() + 16);
                put32(big_sizes.data() + big_sizes.size() - 16, f);
                put64(big_sizes.data() + big_sizes.size() - 8,
                      static_cast<std::uint64_t>(whole_size(inventory, *file)));
            }
        }
    }
    const std::uint32_t files = f;
    std::uint32_t buckets = 256;
    while (buckets < 65536 && buckets < files / 8) buckets *= 2;
    const std::uint32_t blocks = (files + BLOCK_FILES - 1) / BLOCK_FILES;
    const std::size_t bitmap_bytes = (blocks + 7) / 8;
    std::vector<unsigned char> trigrams(std::size_t{buckets} * bitmap_bytes);
    for (std::uint32_t block = 0; block < blocks; ++block)
        for (const std::uint32_t key : block_trigrams[block])
            trigrams[(((key * 2654435761u) >> 8) & (buckets - 1)) * bitmap_bytes + block / 8] |=
                static_cast<unsigned char>(1u << (block % 8));
    put_entry();
    const auto shift = static_cast<std::uint32_t>(long_names.size());
    for (std::uint32_t i = 0; i < d; ++i) {
        unsigned char* at = directory_table.data() + std::size_t{i} * 28;
        put32(at + 4, shift + placed[i].disk);
        put32(at + 8, placed[i].disk_length);
        put32(at + 12, shift + placed[i].path);
        put32(at + 16, placed[i].path_length);
        put32(at + 20, placed[i].long_path_length ? shift + placed[i].long_path : 0);
        put32(at + 24, placed[i].long_path_length);
    }
    std::vector<unsigned char> block_hashes(std::size_t{blocks} * 8);
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const std::uint32_t first = block * BLOCK_FILES;
        const std::uint32_t last = std::min(files, first + BLOCK_FILES);
        const std::uint32_t begin = get32(&file_table[std::size_t{first} * 8]);
        const std::uint32_t end = get32(&file_table[std::size_t{last} * 8]);
        ByteHasher hasher;
        hasher.add(&file_table[std::size_t{first} * 8], (std::size_t{last} - first + 1) * 8);
        hasher.add(text.data() + begin, end - begin);
        put64(&block_hashes[std::size_t{block} * 8], hasher.digest());
    }

    std::vector<unsigned char> out(HEADER_BYTES);
    const unsigned char magic[8] = {'T', 'L', 'V', 'F', 'I', 'N', 'D', 0x1A};
    std::memcpy(out.data(), magic, 8);
    put32(&out[8], 1);
    put32(&out[12], HEADER_BYTES);
    put64(&out[16], generation);
    put32(&out[24], d);
    put32(&out[28], files);
    put32(&out[32], static_cast<std::uint32_t>(text.size()));
    put32(&out[36], static_cast<std::uint32_t>(long_names.size() + directory_strings.size()));
    put32(&out[40], BLOCK_FILES);
    put32(&out[44], buckets);
    put32(&out[48], static_cast<std::uint32_t>(big_sizes.size() / 16));
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = 64 + 40 * i;
        put64(&out[at], pair[i].device);
        put64(&out[at + 8], pair[i].node);
        put64(&out[at + 16], pair[i].size);
        put64(&out[at + 24], static_cast<std::uint64_t>(pair[i].modified_ns));
        put64(&out[at + 32], static_cast<std::uint64_t>(pair[i].changed_ns));
    }
    ByteHasher hasher;
    hasher.add(out.data(), 56);
    hasher.add(out.data() + 64, HEADER_BYTES - 64);
    for (const auto* section :
         {&directory_table, &big_sizes, &trigrams, &block_hashes, &long_names, &directory_strings})
        hasher.add(section->data(), section->size());
    put64(&out[56], hasher.digest());
    for (const auto* section : {&directory_table, &file_table, &big_sizes, &trigrams, &block_hashes,
                                &text, &long_names, &directory_strings})
        out.insert(out.end(), section->begin(), section->end());
    return out;
}

// A generated catalogue of about total files: directories of 0 to 1,500
// files (some empty), 8.3 names in either case, some without extension or
// shorter than the field, bytes above 7Fh; long names on one file in named
// (none when 0), of 1 to 300 bytes in either case; sizes capped in the
// record with the whole size kept; whole and long paths on some
// directories.
void generate(Inventory& inventory, std::mt19937& random, int total, int named) {
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-~!$ "
                           "\x80\xe9\xff";
    auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    auto letter = [&] { return letters[pick(sizeof letters - 1)]; };
    int made = 0;
    for (int directory = 0; made < total; ++directory) {
        const std::string disk = "DISK" + std::to_string(directory / 30);
        const std::string subdir =
            directory % 30 == 0 ? " " : "D" + std::to_string(directory) + "\\SUB";
        DiskEntry* dir = test::add_dir(inventory, disk.c_str(), subdir.c_str());
        if (directory % 7 == 3)
            set_whole_path(inventory, *dir, subdir + std::string(70, 'X') + "\\DEEP~1A2");
        if (directory % 5 == 2)
            set_long_path(inventory, *dir, "Long Folder " + std::to_string(directory));
        const int count = pick(9) == 0 ? 0 : std::min(total - made, static_cast<int>(pick(1500)));
        for (int i = 0; i < count; ++i, ++made) {
            char name[13];
            std::snprintf(name, sizeof name, "%05d", i);  // in name order
            for (int k = 5; k < 8; ++k) name[k] = pick(4) == 0 ? ' ' : letter();
            name[8] = pick(5) == 0 ? ' ' : '.';
            for (int k = 9; k < 12; ++k) name[k] = name[8] == ' ' ? ' ' : letter();
            name[12] = '\0';
            if (pick(20) == 0) name[pick(12)] = '\0';  // a short name, as a hand-made pair may hold
            const bool big = pick(50) == 0;
            FileEntry* file = test::add_file(inventory, dir, name, big ? INT32_MAX : i);
            if (big) set_whole_size(inventory, *file, (5ull << 30) + pick(1000));
            if (named && pick(static_cast<unsigned>(named)) == 0) {
                std::string long_text;
                for (unsigned k = 1 + (pick(4) == 0 ? pick(300) : pick(40)); k > 0; --k)
                    long_text += letter();
                set_long_name(inventory, *file, long_text);
            }
        }
    }
    renumber(inventory);
}

// On all the processors a large catalogue is built in ranges on threads of
// their own, and joined; on one, in one range.
TEST(FindIndexSameness, IndexIsTheOldEncodersByteForByte) {
    const std::optional<test::ProcessorSets> sets = test::processor_sets();
    ASSERT_TRUE(sets);
    std::mt19937 random(24);
    const PairIdentity pair{dos::FileIdentity{1, 2, 3, 4, 5}, dos::FileIdentity{6, 7, 8, 9, 10}};
    struct Case {
        int files;
        int named;  // one in named has a long name; 0: none
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{4095, 1}, Case{4096, 3}, Case{4097, 0},
          Case{3 * 4096 + 17, 2}, Case{40000, 1}, Case{40000, 0}, Case{300000, 4}}) {
        SCOPED_TRACE(std::to_string(c.files) + " files, one in " + std::to_string(c.named) +
                     " named");
        Inventory inventory;
        generate(inventory, random, c.files, c.named);
        const std::vector<unsigned char> expected = old_encode(inventory, 77, pair);
        for (const cpu_set_t* processors : {&sets->all, &sets->one}) {
            SCOPED_TRACE(CPU_COUNT(processors) == 1 ? "one processor" : "all processors");
            ASSERT_EQ(sched_setaffinity(0, sizeof *processors, processors), 0);
            const std::vector<unsigned char> index = encode_find_index(inventory, 77, pair);
            ASSERT_EQ(sched_setaffinity(0, sizeof sets->all, &sets->all), 0);
            ASSERT_EQ(index.size(), expected.size());
            EXPECT_TRUE(index == expected);
        }
    }
}

}  // namespace
}  // namespace talliver
