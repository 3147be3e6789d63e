// A drive mapped to an image file takes another disk when another image is
// copied over that file between two disks, even when the copy keeps the
// size and the modification time (cp -p of images unpacked from one archive
// have the same size and time).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "console/dos_services.h"
#include "platform/host_testing.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::shell_quoted;

std::uint64_t free_bytes(int drive) {
    dos::DiskSpace space;
    if (dos::get_disk_space(drive, space) != 0) return 0;
    return std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
           space.bytes_per_sector;
}

std::string label_of(char drive) {
    char raw[11];
    if (dos::find_volume_label(drive, raw) != 0) return "(none)";
    return std::string(raw, 11);
}

TEST(ImageDriveSwap, AnImageCopiedOverTheMappedFileIsReadAfresh) {
    if (!test::have_tool("mkfs.fat") || !test::have_tool("mcopy"))
        GTEST_SKIP() << "mkfs.fat and mcopy are needed (dosfstools, mtools)";
    test::TempTree tree;
    const std::string drive = tree.at("drive.img");
    const std::string second = tree.at("second.img");
    ASSERT_EQ(test::run_quiet("mkfs.fat -C -n FIRST " + shell_quoted(drive) + " 1440"), 0);
    ASSERT_EQ(test::run_quiet("mkfs.fat -C -n SECOND " + shell_quoted(second) + " 1440"), 0);
    // The second disk holds a file of 100,000 bytes, in a chain of clusters.
    tree.file("big.dat", 100000);
    ASSERT_EQ(test::run_quiet("MTOOLS_SKIP_CHECK=1 mcopy -i " + shell_quoted(second) + " " +
                              shell_quoted(tree.at("big.dat")) + " ::/BIG.DAT"),
              0);
    const auto stamp = fs::last_write_time(drive);
    fs::last_write_time(second, stamp);

    dos::map_drive('A', drive);
    EXPECT_EQ(label_of('A'), "FIRST      ");
    const std::uint64_t empty = free_bytes(1);
    // cp -p: the same file, its bytes replaced, size and time as they were.
    // File times tick coarsely: let the copy's change time differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::copy_file(second, drive, fs::copy_options::overwrite_existing);
    fs::last_write_time(drive, stamp);
    EXPECT_EQ(label_of('A'), "SECOND     ");
    EXPECT_EQ(free_bytes(1), empty - 100352) << "the FAT of the first disk is still used";
    dos::FindData found;
    ASSERT_EQ(dos::find_first("A:\\*.*", 0, found), 0);
    EXPECT_STREQ(found.name, "BIG.DAT");
    int error = 0;
    dos::File in = dos::open_file("A:\\BIG.DAT", dos::OpenMode::read_binary, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(in.length(), 100000);
    dos::unmap_drive('A');
}

}  // namespace
}  // namespace talliver
