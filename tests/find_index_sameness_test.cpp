// The search index's trigram table, gathered block by block, against its
// old steps transcribed here: each trigram of every name (the 8.3 name and
// the long name, as the index's text holds them) setting its block's bit in
// its bucket's row at once. Generated catalogues around the block size, so
// that full blocks, a part block and a lone file are all there, and large
// enough for the largest table, which no smaller one is folded into.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "find/find_index.h"
#include "store/beyond_records.h"
#include "store/stored_integers.h"
#include "tests/support/catalogue_builder.h"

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

}  // namespace
}  // namespace talliver
