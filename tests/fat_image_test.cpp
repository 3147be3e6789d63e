/*
 * Builds FAT12, FAT16 and FAT32 images with mkfs.fat and mtools in a scratch directory and
 * compares what FatVolume reads from them, or writes as a label, with what the same tools report.
 * The fixture fills an image with a small fixed tree, which is then listed both ways as a set of
 * paths, so directory order does not matter. Damaged copies check that bad data ends in a status.
 * The last test goes through the DOS drive calls on a mapped image.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/drives/fat_image.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"
#include "tests/support/host_tools.h"

namespace talliver::fat {
namespace {

namespace fs = std::filesystem;

using test::have_tool;
using test::run_output;

int sh(const std::string& cmd) {
    return test::run_quiet(cmd);
}
bool have(const char* tool) {
    return have_tool(tool);
}
std::string capture(const std::string& cmd) {
    return run_output(cmd);
}

class FatImage : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves dir empty, and gtest still runs TearDown afterwards, hence the test
        // for an empty path there.
        if (!have("mkfs.fat") || !have("mcopy") || !have("mdir"))
            GTEST_SKIP() << "mtools and dosfstools are needed";
        dir = fs::temp_directory_path() /
              ("fat-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string img(const char* name) { return (dir / name).string(); }
    // A few files and directories in the image, made with mtools.
    void populate(const std::string& image, const std::string& at = "") {
        std::string i = "-i '" + image + at + "'";
        std::ofstream(dir / "readme.txt") << "hello\n";
        // At 512 bytes a cluster, as on the 1440 KiB floppy, 5000 bytes take ten clusters (9 * 512
        // = 4608 is too few), so the file has a real chain in the FAT.
        std::ofstream(dir / "big.dat") << std::string(5000, 'x');
        ASSERT_EQ(sh("mmd " + i + " ::/UTIL ::/UTIL/BIN ::/GAMES"), 0);
        ASSERT_EQ(sh("mcopy -m " + i + " '" + (dir / "readme.txt").string() + "' ::/README.TXT"),
                  0);
        ASSERT_EQ(sh("mcopy -m " + i + " '" + (dir / "big.dat").string() + "' ::/UTIL/BIN/BIG.DAT"),
                  0);
        ASSERT_EQ(
            sh("mcopy -m " + i + " '" + (dir / "readme.txt").string() + "' ::/GAMES/HIDDEN.SYS"),
            0);
        ASSERT_EQ(sh("mattrib " + i + " +h +s ::/GAMES/HIDDEN.SYS"), 0);
        ASSERT_EQ(sh("mattrib " + i + " +r ::/README.TXT"), 0);
    }
    // Every path below the root, as mdir lists them.
    std::set<std::string> mdir_paths(const std::string& image, const std::string& at = "") {
        std::set<std::string> paths;
        // -a is needed to list HIDDEN.SYS, which the reader's walk also returns; -b leaves bare
        // paths and -/ goes down into the subdirectories.
        std::string out = capture("mdir -/ -a -b -i '" + image + at + "' ::/ 2>/dev/null");
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(start, end - start);
            // Directories come with a closing slash: "::/UTIL/" loses its prefix and the slash and
            // is stored as UTIL, the form walk() builds.
            if (line.rfind("::/", 0) == 0) {
                line = line.substr(3);
                while (!line.empty() && (line.back() == '/' || line.back() == '\r'))
                    line.pop_back();
                if (!line.empty()) paths.insert(line);
            }
            start = end + 1;
        }
        return paths;
    }
    // The same walk through the reader.
    void walk(FatVolume& v, std::vector<std::string> at, std::set<std::string>& out) {
        std::vector<FatDirEntry> entries;
        ASSERT_EQ(v.list(at, entries), Status::ok);
        for (const FatDirEntry& e : entries) {
            std::string name = e.name();
            // Following "." would list the same directory again without end, and ".." would climb
            // back to the parent.
            if (name == "." || name == "..") continue;
            std::string path;
            for (auto& c : at) path += c + "/";
            out.insert(path + name);
            // 0x10 is the directory bit of a FAT attribute byte. The path for the level below is a
            // copy, so the entries still to come keep their own.
            if (e.attribute & 0x10) {
                auto below = at;
                below.push_back(name);
                walk(v, below, out);
            }
        }
    }
    fs::path dir;
};

TEST_F(FatImage, ReadsWhatMtoolsWroteOnEveryFatSize) {
    struct Case {
        const char* name;
        const char* mkfs;
        int bits;
    };
    for (Case c : {Case{"f12.img", "mkfs.fat -C -n FLOPPY1 {} 1440", 12},
                   Case{"f16.img", "mkfs.fat -F 16 -C -n SIXTEEN {} 32768", 16},
                   Case{"f32.img", "mkfs.fat -F 32 -C -n THIRTYTWO {} 70000", 32}}) {
        std::string image = img(c.name);
        std::string mkfs = c.mkfs;
        mkfs.replace(mkfs.find("{}"), 2, "'" + image + "'");
        ASSERT_EQ(sh(mkfs), 0) << mkfs;
        populate(image);
        Status status;
        auto v = FatVolume::open_file(image, status);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->fat_bits(), c.bits);
        std::set<std::string> ours;
        walk(*v, {}, ours);
        EXPECT_EQ(ours, mdir_paths(image)) << c.name;

        std::vector<FatDirEntry> root;
        ASSERT_EQ(v->list({}, root), Status::ok);
        auto readme = std::find_if(root.begin(), root.end(),
                                   [](auto& e) { return e.name() == "README.TXT"; });
        ASSERT_NE(readme, root.end());
        EXPECT_EQ(readme->size, 6u);
        EXPECT_EQ(readme->attribute & 0x01, 0x01);
        std::vector<FatDirEntry> games;
        // Asked in lower case for a directory made as GAMES, so the lookup has to ignore case. The
        // size check guards the three indexes below: the dot entries come first and HIDDEN.SYS
        // third, with hidden (0x02) and system (0x04) both set.
        ASSERT_EQ(v->list({"games"}, games), Status::ok);
        ASSERT_GE(games.size(), 3u);
        EXPECT_EQ(games[0].name(), ".");
        EXPECT_EQ(games[1].name(), "..");
        EXPECT_EQ(games[2].attribute & 0x06, 0x06);
        // The label is 11 bytes without a terminator, hence the string built with a length. Seven
        // characters are compared, which cuts THIRTYTWO to THIRTYT.
        char label[11];
        ASSERT_EQ(v->read_label(label), Status::ok);
        EXPECT_EQ(std::string(label, 11).substr(0, 7),
                  std::string(c.name[1] == '1' && c.name[2] == '2' ? "FLOPPY1"
                              : c.name[1] == '1'                   ? "SIXTEEN"
                                                                   : "THIRTYT"));
        EXPECT_GT(v->free_bytes(), 0u);
    }
}

TEST_F(FatImage, FindsTheFirstFatPartitionOfAnMbrImage) {
    std::string image = img("stick.img");
    ASSERT_EQ(sh("truncate -s 40M '" + image + "'"), 0);
    {
        // One partition of type 0Eh (FAT16 LBA) from sector 2048.
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char mbr[512] = {};
        // The partition table starts at byte 446. In its first entry byte 4 is the type, bytes 8
        // to 11 the first sector and 12 to 15 the sector count: 40 MiB are 81920 sectors, less the
        // 2048 in front gives 79872.
        unsigned char* e = mbr + 446;
        e[4] = 0x0E;
        unsigned start = 2048, count = 40 * 2048 - 2048;
        std::memcpy(e + 8, &start, 4);
        std::memcpy(e + 12, &count, 4);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        f.write(reinterpret_cast<char*>(mbr), sizeof mbr);
    }
    // The offset counts sectors and the size KiB: 38912 KiB are 77824 sectors, which fit in the
    // partition's 79872. mtools takes the same start in bytes, 2048 * 512 = 1 MiB.
    ASSERT_EQ(sh("mkfs.fat -F 16 --offset 2048 -n STICK '" + image + "' 38912"), 0);
    populate(image, "@@1M");
    Status status;
    auto v = FatVolume::open_file(image, status);
    ASSERT_TRUE(v);
    std::set<std::string> ours;
    walk(*v, {}, ours);
    EXPECT_EQ(ours, mdir_paths(image, "@@1M"));
}

// fsck.fat also holds the boot sector's copy of the label (and on FAT32 the
// backup boot sector's) against the root directory's.
TEST_F(FatImage, WritesLabelsThatMtoolsAndFsckAccept) {
    if (!have("fsck.fat") || !have("mlabel")) GTEST_SKIP();
    struct Format {
        const char* options;
        const char* sectors;
    };
    for (Format f : {Format{"", "1440"}, Format{"-F 16 ", "32768"}, Format{"-F 32 ", "70000"}})
        for (bool labelled : {true, false}) {
            SCOPED_TRACE(std::string("mkfs.fat ") + f.options +
                         (labelled ? "with a label" : "without one"));
            std::string image = img(labelled ? "l.img" : "u.img");
            // mkfs.fat -C refuses a file that exists, and the three formats share the two image
            // names.
            fs::remove(image);
            ASSERT_EQ(sh(std::string("mkfs.fat -C ") + f.options + (labelled ? "-n OLDNAME " : "") +
                         "'" + image + "' " + f.sectors),
                      0);
            populate(image);
            Status status;
            auto v = FatVolume::open_file(image, status);
            ASSERT_TRUE(v);
            char label[11];
            EXPECT_EQ(v->read_label(label), labelled ? Status::ok : Status::not_found);
            // With a label the existing entry is renamed; without one a new entry has to be made.
            // The name is padded with blanks to the full 11 bytes.
            ASSERT_EQ(v->write_label("NEWNAME    ", /*rename=*/labelled), Status::ok);
            ASSERT_EQ(v->read_label(label), Status::ok);
            EXPECT_EQ(std::string(label, 11), "NEWNAME    ");
            EXPECT_NE(capture("mlabel -s -i '" + image + "' ::").find("NEWNAME"),
                      std::string::npos);
            EXPECT_EQ(sh("fsck.fat -n '" + image + "'"), 0)
                << capture("fsck.fat -n '" + image + "'");
        }
}

TEST_F(FatImage, DamagedImagesAreReportedNotReadPast) {
    std::string image = img("d.img");
    ASSERT_EQ(sh("mkfs.fat -C '" + image + "' 1440"), 0);
    populate(image);
    Status status;
    // Truncated: the directories past the cut cannot be read.
    {
        std::string cut = img("cut.img");
        fs::copy_file(image, cut);
        // Twenty sectors hold the boot sector, both FATs (18 sectors) and the first sector of the
        // root directory, so opening succeeds. The clusters begin at sector 33, so UTIL and BIN
        // lie past the end.
        fs::resize_file(cut, 20 * 512);
        auto v = FatVolume::open_file(cut, status);
        ASSERT_TRUE(v);
        std::vector<FatDirEntry> entries;
        EXPECT_NE(v->list({"UTIL", "BIN"}, entries), Status::ok);
    }
    // A FAT whose chain loops on itself.
    {
        std::string loop = img("loop.img");
        fs::copy_file(image, loop);
        auto v = FatVolume::open_file(loop, status);
        ASSERT_TRUE(v);
        std::vector<FatDirEntry> root;
        ASSERT_EQ(v->list({}, root), Status::ok);
        auto util =
            std::find_if(root.begin(), root.end(), [](auto& e) { return e.name() == "UTIL"; });
        ASSERT_NE(util, root.end());
        std::uint32_t c = util->first_cluster;
        std::fstream f(loop, std::ios::in | std::ios::out | std::ios::binary);
        // FAT12: point the cluster at itself.
        std::size_t at = 512 + c + c / 2;
        // FAT12 packs two entries into three bytes, so the entry of cluster c starts c + c / 2
        // bytes into the FAT, which follows the 512-byte boot sector: byte 515 for cluster 2, byte
        // 516 for cluster 3.
        f.seekg(static_cast<long>(at));
        unsigned char b[2];
        f.read(reinterpret_cast<char*>(b), 2);
        unsigned v16 = b[0] | b[1] << 8;
        // An odd cluster owns the upper 12 bits of the pair and an even one the lower 12; the
        // other four bits belong to a neighbouring entry and are kept. Cluster 3 puts 3 << 4 =
        // 0x0030 over the old low nibble.
        v16 = (c & 1) ? ((v16 & 0x000F) | (c << 4)) : ((v16 & 0xF000) | c);
        b[0] = static_cast<unsigned char>(v16);
        b[1] = static_cast<unsigned char>(v16 >> 8);
        f.seekp(static_cast<long>(at));
        f.write(reinterpret_cast<char*>(b), 2);
        // Fill the rest of the directory's cluster with deleted entries, so
        // that no end mark stops the read before the chain does.
        const long data = (1 + 2 * 9 + 14) * 512;
        std::string deleted(32, ' ');
        deleted[0] = static_cast<char>(0xE5);
        // Slots 0 to 2 hold ".", ".." and BIN; 3 to 15 complete the 16 entries of 32 bytes in a
        // 512-byte cluster. Clusters count from 2, so slot 3 of cluster 2 lies at 33 * 512 + 96 =
        // 16992.
        for (int e = 3; e < 16; ++e) {
            f.seekp(data + static_cast<long>(c - 2) * 512 + e * 32);
            f.write(deleted.data(), 32);
        }
        f.close();
        auto again = FatVolume::open_file(loop, status);
        ASSERT_TRUE(again);
        std::vector<FatDirEntry> entries;
        EXPECT_EQ(again->list({"UTIL"}, entries), Status::data_error);
    }
    // Not a FAT volume at all.
    {
        std::string junk = img("junk.img");
        std::ofstream(junk) << std::string(4096, 'J');
        EXPECT_FALSE(FatVolume::open_file(junk, status));
        EXPECT_EQ(status, Status::general_failure);
    }
}

TEST_F(FatImage, AnImageMappedAsADriveBehavesAsThatDisk) {
    std::string image = img("drive.img");
    ASSERT_EQ(sh("mkfs.fat -C -n TOOLS '" + image + "' 1440"), 0);
    populate(image);
    dos::install_critical_error_hook(critical_error_handler);
    dos::map_drive('A', image);

    // The search gives the stored entries in their on-disk order, label left out.
    std::vector<std::string> names;
    dos::FindData found;
    // The mask 0x37 asks for read-only, hidden, system, directory and archive entries but lacks
    // 0x08, the volume label bit. UTIL and GAMES come first because populate() makes the
    // directories before it copies files.
    for (int e = dos::find_first("A:\\*.*", 0x37, found); e == 0; e = dos::find_next(found))
        names.push_back(found.name);
    EXPECT_EQ(names, (std::vector<std::string>{"UTIL", "GAMES", "README.TXT"}));
    ASSERT_EQ(dos::find_first("A:\\GAMES\\*.*", 0x37, found), 0);
    EXPECT_STREQ(found.name, ".");

    char raw[11];
    ASSERT_EQ(dos::find_volume_label('A', raw), 0);
    EXPECT_EQ(std::string(raw, 11), "TOOLS      ");
    ASSERT_EQ(dos::rename_volume_label('A', "SPARE      "), 0);
    ASSERT_EQ(dos::find_volume_label('A', raw), 0);
    EXPECT_EQ(std::string(raw, 11), "SPARE      ");

    dos::DiskSpace space;
    ASSERT_EQ(dos::get_disk_space(1, space), 0);
    EXPECT_GT(std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
                  space.bytes_per_sector,
              1000000u);

    int error = 0;
    dos::File f = dos::open_file("A:\\README.TXT", dos::OpenMode::read_binary, error);
    ASSERT_EQ(error, 0);
    char text[16] = {};
    EXPECT_EQ(f.read(text, sizeof text), 6);
    EXPECT_STREQ(text, "hello\n");
    critical_error_text.clear();
    // Creating a file on a mapped image is refused as on a write-protected disk, although the
    // label could be changed above.
    dos::File w = dos::open_file("A:\\NEW.TXT", dos::OpenMode::write_binary, error);
    EXPECT_EQ(error, dos::ERR_CRITICAL);
    EXPECT_EQ(critical_error_text, "Disk A: error Write protected disk error");
    // The message text and the drive map outlive this test, so both are emptied for the tests that
    // follow.
    critical_error_text.clear();
    dos::clear_drive_maps();
}

}  // namespace
}  // namespace talliver::fat
