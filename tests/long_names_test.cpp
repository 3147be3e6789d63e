// The long-name decoders on the bytes media hold, broken ones included:
// each gives a whole name or none, never a guess.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/names/long_names.h"

namespace talliver::names {
namespace {

using Entry = std::array<std::uint8_t, 32>;
using Short = std::array<std::uint8_t, 11>;

Short short_name(const char* eleven) {
    Short s{};
    std::memcpy(s.data(), eleven, 11);
    return s;
}

// The long-name entries of units as VFAT writes them, last entry first.
std::vector<Entry> vfat_entries(const std::u16string& units, const Short& for_short) {
    std::vector<char16_t> padded(units.begin(), units.end());
    if (padded.size() % 13) padded.push_back(0);
    while (padded.size() % 13) padded.push_back(0xFFFF);
    const int count = static_cast<int>(padded.size() / 13);
    const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<Entry> out;
    for (int order = count; order >= 1; --order) {
        Entry e{};
        e[0] = static_cast<std::uint8_t>(order | (order == count ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = vfat_checksum(for_short);
        for (int k = 0; k < 13; ++k) {
            const char16_t u = padded[static_cast<std::size_t>((order - 1) * 13 + k)];
            e[static_cast<std::size_t>(offsets[k])] = static_cast<std::uint8_t>(u & 0xFF);
            e[static_cast<std::size_t>(offsets[k] + 1)] = static_cast<std::uint8_t>(u >> 8);
        }
        out.push_back(e);
    }
    return out;
}

std::string run(const std::vector<Entry>& entries, const Short& s) {
    VfatRun vfat;
    for (const Entry& e : entries) vfat.take(e);
    return vfat.finish(s);
}

TEST(VfatNames, WholeRunsGiveTheirNameAndBrokenOnesNone) {
    const Short report = short_name("QUARTE~1DOC");
    const std::u16string name = u"Quarterly Report 1996.doc";
    const auto good = vfat_entries(name, report);
    ASSERT_EQ(good.size(), 2u);
    EXPECT_EQ(run(good, report), "Quarterly Report 1996.doc");
    // 255 units, twenty entries: the longest name there is.
    const std::u16string longest(255, u'x');
    EXPECT_EQ(run(vfat_entries(longest, report), report), std::string(255, 'x'));

    std::map<std::string, std::vector<Entry>> broken;
    broken["another short entry's checksum"] = vfat_entries(name, short_name("OTHER   DOC"));
    broken["an orphan without its last entry"] = {good[1]};
    broken["out of order"] = {good[1], good[0]};
    auto gap = vfat_entries(u"a name of three entries, for a gap", report);
    gap.erase(gap.begin() + 1);
    broken["a gap in the sequence"] = gap;
    auto mixed = good;
    mixed[1][13] ^= 1;
    broken["checksums that differ within the run"] = mixed;
    auto too_many = vfat_entries(longest, report);
    too_many[0][0] = 0x40 | 21;
    broken["a sequence number above twenty"] = too_many;
    for (const auto& [why, entries] : broken) EXPECT_EQ(run(entries, report), "") << why;

    // A run broken off and a whole one after it: the whole one stands.
    auto restarted = std::vector<Entry>{good[0]};
    for (const Entry& e : good) restarted.push_back(e);
    EXPECT_EQ(run(restarted, report), "Quarterly Report 1996.doc");
}

TEST(VfatNames, SurrogatesPairedGiveTheirCharacterAndUnpairedOnesTheReplacement) {
    const Short s = short_name("EMOJI   TXT");
    EXPECT_EQ(run(vfat_entries(u"\U0001F600.txt", s), s), "\xF0\x9F\x98\x80.txt");
    EXPECT_EQ(run(vfat_entries(std::u16string(u"a") + char16_t{0xD800} + u"b.txt", s), s),
              "a\xEF\xBF\xBD"
              "b.txt");
    EXPECT_EQ(run(vfat_entries(std::u16string(u"a") + char16_t{0xDC00}, s), s), "a\xEF\xBF\xBD");
}

TEST(JolietNames, UcsTwoBecomesUtf8WithoutItsVersion) {
    const std::vector<std::uint8_t> cafe = {0, 'c', 0, 'a', 0, 'f', 0, 0xE9, 0, '.',
                                            0, 't', 0, 'x', 0, 't', 0, ';',  0, '1'};
    EXPECT_EQ(joliet_name(cafe), "caf\xC3\xA9.txt");
    // Control characters are kept as they are; the screen, reports and the
    // export escape them.
    const std::vector<std::uint8_t> control = {0, 'a', 0, 0x07, 0, 'b'};
    EXPECT_EQ(joliet_name(control), "a\x07"
                                    "b");
    EXPECT_EQ(joliet_name(std::vector<std::uint8_t>{0, 'x', 0xD8}), "x");  // an odd byte
}

// System use entries as Rock Ridge writes them.
std::vector<std::uint8_t> nm(std::string_view part, bool more) {
    std::vector<std::uint8_t> e(5 + part.size());
    e[0] = 'N', e[1] = 'M', e[2] = static_cast<std::uint8_t>(e.size()), e[3] = 1;
    e[4] = more ? 1 : 0;
    for (std::size_t i = 0; i < part.size(); ++i) e[5 + i] = static_cast<std::uint8_t>(part[i]);
    return e;
}
std::vector<std::uint8_t> ce(std::uint32_t lsn, std::uint32_t offset, std::uint32_t length) {
    std::vector<std::uint8_t> e(28, 0);
    e[0] = 'C', e[1] = 'E', e[2] = 28, e[3] = 1;
    for (int i = 0; i < 4; ++i) {
        e[4 + i] = static_cast<std::uint8_t>(lsn >> (8 * i));
        e[12 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        e[20 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return e;
}
std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RockRidgeNames, NamesSplitOverContinuationAreasAreJoinedAndLoopsEnd) {
    std::map<std::uint32_t, std::vector<std::uint8_t>> areas;
    int reads = 0;
    const ContinuationRead read = [&](std::uint32_t lsn, std::uint32_t, std::uint32_t,
                                      std::vector<std::uint8_t>& out) {
        ++reads;
        auto it = areas.find(lsn);
        if (it == areas.end()) return false;
        out = it->second;
        return true;
    };
    EXPECT_EQ(rock_ridge_name(nm("Quarterly Report 1996.doc", false), read),
              "Quarterly Report 1996.doc");
    areas[40] = joined({nm("Report ", true), ce(41, 0, 10)});
    areas[41] = nm("1996.doc", false);
    EXPECT_EQ(rock_ridge_name(joined({nm("Quarterly ", true), ce(40, 0, 30)}), read),
              "Quarterly Report 1996.doc");

    // A continuation that points back at itself, and one that names a
    // sector outside the medium: the name is not whole, and no name is given.
    areas[50] = joined({nm("again ", true), ce(50, 0, 30)});
    reads = 0;
    EXPECT_EQ(rock_ridge_name(joined({nm("start ", true), ce(50, 0, 30)}), read), "");
    EXPECT_LE(reads, 2);
    EXPECT_EQ(rock_ridge_name(joined({nm("start ", true), ce(999, 0, 30)}), read), "");
    // A name that never ends within the areas allowed.
    for (std::uint32_t lsn = 60; lsn < 60 + MAX_CONTINUATIONS + 5; ++lsn)
        areas[lsn] = joined({nm("x", true), ce(lsn + 1, 0, 30)});
    reads = 0;
    EXPECT_EQ(rock_ridge_name(joined({nm("a", true), ce(60, 0, 30)}), read), "");
    EXPECT_LE(reads, MAX_CONTINUATIONS);
    // "." and ".." flags, an entry whose length runs past the field.
    EXPECT_EQ(rock_ridge_name(std::vector<std::uint8_t>{'N', 'M', 5, 1, 2}, read), "");
    EXPECT_EQ(rock_ridge_name(std::vector<std::uint8_t>{'N', 'M', 60, 1, 0, 'a'}, read), "");
}

// Every count around the copy's pieces (4, 8 and 16 bytes, several of 16),
// after an empty text and after one that has bytes already.
TEST(NameBytes, AppendedBytesAreTheBytesWhateverTheirCount) {
    std::string source;
    for (int i = 0; i < 80; ++i) source += static_cast<char>('!' + i);
    for (const std::string& before :
         {std::string(), std::string("Quarterly "), std::string(37, 'x')})
        for (std::size_t count = 0; count <= 70; ++count) {
            std::string text = before;
            append_bytes(text, source.data() + 3, count);
            EXPECT_EQ(text, before + source.substr(3, count))
                << count << " after " << before.size();
        }
}

}  // namespace
}  // namespace talliver::names
