// Archives inside an archive, as the walk of a disk opens them: a ZIP (zip)
// holding a ZIP that holds a ZIP, a 7z (7z), a tar and a tar.gz (tar), on a
// FAT floppy image (mkfs.fat, mcopy). Each nested archive's members must be
// those of the member's own bytes as unzip hands them out, listed on their
// own, and the outer archive must come off the medium once however many
// archives it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/byte_source.h"
#include "archives/member_tree.h"
#include "bench/counting_source.h"
#include "bench/counting_walk.h"
#include "console/dos_services.h"
#include "inventory/disk_walk.h"
#include "platform/drives/disk_source.h"
#include "platform/host_testing.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver::test {
namespace {

std::uint64_t g_device_bytes = 0;

void count_bytes(std::uint64_t, std::size_t size) {
    g_device_bytes += size;
}

// "directory\NAME size date time attribute long-name" for each file the walk
// hands over, and "trouble directory: text" for each trouble; with
// checkpoints set, "checkpoint" for each checkpoint, the refuse_checkpoint-th
// (1: the first) refused.
class Records final : public ScanSink, public bench::QuietProgress {
public:
    std::vector<std::string> lines;
    bool checkpoints = false;
    int refuse_checkpoint = 0;

    bool checkpoint() override {
        if (!checkpoints) return true;
        lines.push_back("checkpoint");
        return ++checkpoints_ != refuse_checkpoint;
    }
    bool disk_begins(const char*) override { return true; }
    bool directory_begins(std::string_view relative, const DiskFacts&,
                          const DirectoryWhole&) override {
        directory_ = relative;
        return true;
    }
    bool file(FileEntry& work, const FileWhole& whole) override {
        // "A       .TXT" as "A.TXT"
        std::string name(work.file_name);
        std::erase(name, ' ');
        if (name.ends_with('.')) name.pop_back();
        lines.push_back((directory_.empty() ? "" : directory_ + "\\") + name + " " +
                        std::to_string(work.size) + " " + work.date + " " + work.time + " " +
                        std::to_string(work.attribute) + " " + std::string(whole.long_name));
        return true;
    }
    void directory_ends() override {}
    void archive_trouble(std::string_view archive, std::string_view text) override {
        lines.push_back("trouble " + std::string(archive) + ": " + std::string(text));
    }

private:
    std::string directory_;
    int checkpoints_ = 0;
};

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NestedArchives : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"zip", "unzip", "7z", "tar", "mcopy", "mkfs.fat"})
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
        tree.dir("nest");
        tree.dir("nest/sub");
        tree.write("nest/b.txt", "bbb");
        tree.write("nest/a.txt", std::string(3000, 'a'));
        tree.write("nest/Long Name.txt", "long");
        tree.write("nest/plain.txt", "not an archive");
        ASSERT_EQ(run_quiet("cd " + shell_quoted(tree.at("nest")) +
                            " && zip -q DEEP.ZIP b.txt && zip -q INNER.ZIP a.txt DEEP.ZIP && "
                            "7z a -bd INNER.7Z a.txt 'Long Name.txt' >/dev/null && "
                            "tar cf INNER.TAR b.txt 'Long Name.txt' && tar czf INNER.TGZ a.txt && "
                            "zip -q sub/INNER2.ZIP b.txt && "
                            "zip -qr ../OUTER.ZIP INNER.ZIP INNER.7Z INNER.TAR INNER.TGZ sub "
                            "plain.txt && "
                            "cd .. && mkfs.fat -C floppy.img 1440 >/dev/null && "
                            "MTOOLS_SKIP_CHECK=1 mcopy -i floppy.img OUTER.ZIP ::"),
                  0);
        dos::map_drive('A', tree.at("floppy.img"));
    }
    void TearDown() override {
        dos::host::wrap_disk_sources(nullptr);
        dos::clear_drive_maps();
    }

    // The walk's records, and the bytes it read from the image; records
    // may come set to count checkpoints, and the walk ends as end says.
    std::vector<std::string> walk(bool archives, std::uint64_t& device_bytes, Records records = {},
                                  ScanEnd end = ScanEnd::taken,
                                  std::size_t held = WalkOptions{}.nested_members_held) {
        DiskFacts facts{};
        FileEntry work{};
        WalkOptions options;
        options.archives = archives;
        options.nested_members_held = held;
        dos::host::wrap_disk_sources(bench::counting<count_bytes>);
        dos::place_medium('A');
        g_device_bytes = 0;
        EXPECT_EQ(walk_disk("A:\\*.*", facts, work, records, records, options), end);
        device_bytes = g_device_bytes;
        dos::medium_done('A');
        dos::host::wrap_disk_sources(nullptr);
        return records.lines;
    }

    TempTree tree;
};

// What the walk gives for the archive inside at dos_path ("OUTER.ZIP\INNER.ZIP"),
// from the member's bytes as unzip writes them out: its own listing, its
// tree, each file as the walk fills it.
std::map<std::string, std::string> expected_members(const std::string& unzipped,
                                                    const std::string& dos_path) {
    const std::vector<std::uint8_t> bytes = bytes_of(unzipped);
    archives::MemorySource source(bytes);
    const std::string dos_name = dos_path.substr(dos_path.rfind('\\') + 1);
    const archives::Listing listing = archives::list_archive(source, dos_name);
    const archives::MemberTree tree = archives::build_member_tree(listing.members);
    std::map<std::string, std::string> out;
    for (const archives::TreeDirectory& directory : tree.directories)
        for (const archives::TreeFile& file : directory.files) {
            const std::string where =
                directory.relative.empty() ? dos_path : dos_path + "\\" + directory.relative;
            out[where + "\\" + file.dos_name] = std::to_string(file.member->size);
        }
    return out;
}

TEST_F(NestedArchives, EachInnerArchiveHoldsWhatItsOwnBytesListAndTheDeepestStaysClosed) {
    std::uint64_t read = 0;
    const std::vector<std::string> lines = walk(true, read);
    // Each record's path and size, by path.
    std::map<std::string, std::string> walked;
    for (const std::string& line : lines) {
        if (line.starts_with("trouble")) continue;
        const std::size_t blank = line.find(' ');
        walked[line.substr(0, blank)] =
            line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
    }
    struct Case {
        const char* member;    // as stored in OUTER.ZIP
        const char* dos_path;  // of its directory in the walk
    };
    for (const Case c :
         {Case{"INNER.ZIP", "OUTER.ZIP\\INNER.ZIP"}, Case{"INNER.7Z", "OUTER.ZIP\\INNER.7Z"},
          Case{"INNER.TAR", "OUTER.ZIP\\INNER.TAR"}, Case{"INNER.TGZ", "OUTER.ZIP\\INNER.TGZ"},
          Case{"sub/INNER2.ZIP", "OUTER.ZIP\\SUB\\INNER2.ZIP"}}) {
        SCOPED_TRACE(c.member);
        const std::string unzipped = tree.at("member");
        ASSERT_EQ(run_quiet("{ unzip -p " + shell_quoted(tree.at("OUTER.ZIP")) + " " + c.member +
                            " > " + shell_quoted(unzipped) + "; }"),
                  0);
        const std::map<std::string, std::string> expected = expected_members(unzipped, c.dos_path);
        ASSERT_FALSE(expected.empty());
        for (const auto& [path, size] : expected) {
            ASSERT_TRUE(walked.count(path)) << path;
            EXPECT_EQ(walked.at(path), size) << path;
        }
        // Nothing more below it than its own members.
        const std::string below = std::string(c.dos_path) + "\\";
        std::size_t count = 0;
        for (const auto& [path, size] : walked)
            if (path.starts_with(below)) ++count;
        EXPECT_EQ(count, expected.size());
    }
    // One level deep: DEEP.ZIP is a file of INNER.ZIP, its b.txt nowhere.
    EXPECT_TRUE(walked.count("OUTER.ZIP\\INNER.ZIP\\DEEP.ZIP"));
    EXPECT_FALSE(walked.count("OUTER.ZIP\\INNER.ZIP\\DEEP.ZIP\\B.TXT"));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "trouble OUTER.ZIP\\INNER.ZIP: " +
                            std::string(archives::trouble_text(archives::Trouble::nesting_limit))),
              lines.end());
    // A file that is no archive is a file.
    EXPECT_TRUE(walked.count("OUTER.ZIP\\PLAIN.TXT"));
}

// However few members of the archives inside an archive may be held at
// once, the walk hands over the same: past the limit, each is read when the
// walk reaches it, the outer archive read again for it.
TEST_F(NestedArchives, ArchivesReadWhenReachedGiveTheSameRecords) {
    std::uint64_t ahead = 0;
    walk(false, ahead);  // the image's tables, which the drive then holds
    const std::vector<std::string> all = walk(true, ahead);
    for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(held);
        std::uint64_t read = 0;
        EXPECT_EQ(walk(true, read, {}, ScanEnd::taken, held), all);
        // Read again for those past the limit.
        EXPECT_GT(read, ahead);
    }
}

TEST_F(NestedArchives, TheOuterArchiveIsReadFromTheMediumOnce) {
    std::uint64_t without = 0;
    std::uint64_t with = 0;
    // The first walk reads the image's tables and directories, which the
    // drive then holds; each walk after it reads what it adds to that.
    walk(false, without);
    walk(false, without);
    walk(true, with);
    const auto outer = static_cast<std::uint64_t>(bytes_of(tree.at("OUTER.ZIP")).size());
    // Its sectors, and one more for a read that runs past its end.
    const std::uint64_t once = (outer + 511) / 512 * 512 + 512;
    EXPECT_LE(with - without, once) << "outer archive " << outer << " bytes";
}

// A nested archive whose data is damaged stays a file, and the ones after it
// in the outer archive are still opened: reading it must not spoil the
// reading of the others.
TEST_F(NestedArchives, ADamagedInnerArchiveIsAFileAndTheNextIsStillOpened) {
    ASSERT_EQ(run_quiet("cd " + shell_quoted(tree.at("nest")) +
                        " && tar cf A.TAR b.txt a.txt && tar cf B.TAR b.txt && "
                        "zip -q -9 ../TWO.ZIP A.TAR B.TAR"),
              0);
    std::vector<std::uint8_t> zip = bytes_of(tree.at("TWO.ZIP"));
    // A.TAR comes first: its deflated data follows the local header's name
    // and extra field.
    ASSERT_GT(zip.size(), 30u);
    const std::size_t data = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8);
    ASSERT_LT(data + 40, zip.size());
    for (std::size_t i = data + 8; i < data + 40; ++i) zip[i] ^= 0x5A;
    std::ofstream(tree.at("TWO.ZIP"), std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    ASSERT_EQ(run_quiet("cd " + shell_quoted(tree.path()) +
                        " && MTOOLS_SKIP_CHECK=1 mcopy -i floppy.img TWO.ZIP ::"),
              0);
    std::uint64_t read = 0;
    const std::vector<std::string> lines = walk(true, read);
    auto has = [&](std::string_view start) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_TRUE(has("TWO.ZIP\\A.TAR "));
    EXPECT_FALSE(has("TWO.ZIP\\A.TAR\\"));
    EXPECT_TRUE(has("TWO.ZIP\\B.TAR\\B.TXT 3 "));
}

// The walk can be stopped between the archives inside an archive, which are
// read when the outer one is opened, as between directories: at each
// checkpoint the walk stops at once, having handed over what the whole walk
// hands over up to there.
TEST_F(NestedArchives, ACheckpointBetweenTheInnerArchivesStopsTheWalk) {
    std::uint64_t read = 0;
    Records all;
    all.checkpoints = true;
    const std::vector<std::string> whole = walk(true, read, all);
    // Before the root, after its files and before OUTER.ZIP's directory,
    // then one after each of the five archives inside it is read.
    const auto outer = std::find_if(whole.begin(), whole.end(), [](const std::string& l) {
        return l.starts_with("OUTER.ZIP\\");
    });
    ASSERT_NE(outer, whole.end());
    EXPECT_EQ(std::count(whole.begin(), outer, "checkpoint"), 3 + 5);
    const auto total = std::count(whole.begin(), whole.end(), "checkpoint");
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        Records refusing;
        refusing.checkpoints = true;
        refusing.refuse_checkpoint = n;
        const std::vector<std::string> lines = walk(true, read, refusing, ScanEnd::stopped);
        ASSERT_LE(lines.size(), whole.size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), whole.begin()));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "checkpoint"), n);
        EXPECT_EQ(lines.back(), "checkpoint");
    }
}

// The data of many members taken in one walk is, member by member, what a
// walk for that member alone gives (the way each was taken before), on
// archives made by zip, 7z and tar, whole and with bytes flipped or cut
// off: a member of a damaged archive that one walk reads, or fails to,
// decides nothing for the members after it.
TEST(NestedArchiveData, OneWalkGivesWhatAWalkForEachMemberAloneGives) {
    for (const char* tool : {"zip", "7z", "tar"})
        if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempTree tree;
    tree.dir("m");
    std::uint32_t seed = 99;
    for (int m = 0; m < 6; ++m) {
        std::string text;
        // Some members compress, some do not, one is empty.
        const std::size_t size = m == 3 ? 0 : 400 + 700 * m;
        for (std::size_t b = 0; b < size; ++b)
            text += m % 2 ? static_cast<char>((seed = seed * 1103515245 + 12345) >> 23)
                          : static_cast<char>('a' + b % 7);
        tree.write("m/F" + std::to_string(m) + ".TXT", text);
    }
    ASSERT_EQ(run_quiet("cd " + shell_quoted(tree.at("m")) +
                        " && zip -q ../A.ZIP F0.TXT F1.TXT F2.TXT F3.TXT F4.TXT F5.TXT && "
                        "7z a -bd ../A.7Z F0.TXT F1.TXT F2.TXT F3.TXT F4.TXT F5.TXT >/dev/null && "
                        "tar czf ../A.TGZ F0.TXT F1.TXT F2.TXT F3.TXT F4.TXT F5.TXT"),
              0);
    using Taken = std::map<std::size_t, std::vector<std::uint8_t>>;
    auto taken = [](const std::vector<std::uint8_t>& bytes, const std::string& name,
                    const std::vector<std::size_t>& indexes) {
        archives::MemorySource source(bytes);
        Taken out;
        archives::read_members_data(source, name, indexes,
                                    [&](std::size_t index, std::vector<std::uint8_t>& data) {
                                        EXPECT_TRUE(out.emplace(index, data).second) << index;
                                        return true;
                                    });
        return out;
    };
    for (const char* name : {"A.ZIP", "A.7Z", "A.TGZ"}) {
        const std::vector<std::uint8_t> whole = bytes_of(tree.at(name));
        ASSERT_GT(whole.size(), 64u) << name;
        std::uint32_t rng = 7;
        auto next = [&](std::uint32_t below) { return (rng = rng * 1103515245 + 12345) % below; };
        for (int variant = 0; variant < 120; ++variant) {
            std::vector<std::uint8_t> bytes = whole;
            if (variant % 5 == 4) {
                bytes.resize(32 + next(static_cast<std::uint32_t>(bytes.size() - 32)));
            } else if (variant > 0) {
                for (std::uint32_t k = 0, n = 1 + next(3); k < n; ++k)
                    bytes[next(static_cast<std::uint32_t>(bytes.size()))] ^=
                        static_cast<std::uint8_t>(1 + next(255));
            }
            SCOPED_TRACE(std::string(name) + " variant " + std::to_string(variant));
            const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6};
            Taken alone;
            for (std::size_t i : all)
                for (auto& [index, data] : taken(bytes, name, {i})) alone.emplace(index, data);
            EXPECT_EQ(taken(bytes, name, all), alone);
            // Some members only, so that the walk passes over the others.
            Taken odd;
            for (std::size_t i : {1, 3, 5})
                if (alone.count(i)) odd.emplace(i, alone.at(i));
            EXPECT_EQ(taken(bytes, name, {1, 3, 5}), odd);
            if (variant == 0) {
                EXPECT_EQ(alone.size(), 6u);  // whole: every member comes
            }
        }
    }
}

}  // namespace
}  // namespace talliver::test
