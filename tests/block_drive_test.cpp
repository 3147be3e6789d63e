// Drives mapped to block devices: loop devices (losetup) over FAT images made
// with mkfs.fat and mtools stand for floppy drives, card readers and
// partitions.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/drives/volume.h"
#include "platform/host_testing.h"
#include "shell/critical_error.h"
#include "tests/support/host_drive.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

using test::HostDrive;
using test::LoopDevice;
using test::run_quiet;
using test::shell_quoted;

// Two directories and two files, made with mtools in the image (at: the
// volume's offset in mtools' form).
void fill_image(const test::TempTree& tree, const std::string& image, const char* at = "") {
    // The offset is joined to the image path before quoting, since mtools reads both as one
    // argument: the partition case passes disk.img@@1M.
    const std::string i = "-i " + shell_quoted(image + at);
    tree.write("readme.txt", "hello\n");
    // 70000 bytes do not fit in one cluster, so reading the file back has to follow a chain of
    // them; with the 512-byte clusters of a 1440 KB floppy that is 137 clusters.
    tree.write("big.dat", std::string(70000, 'x'));
    // mmd makes the directories in the order given, so UTIL must stand before UTIL/BIN.
    ASSERT_EQ(run_quiet("MTOOLS_SKIP_CHECK=1 mmd " + i + " ::/UTIL ::/UTIL/BIN"), 0);
    ASSERT_EQ(run_quiet("MTOOLS_SKIP_CHECK=1 mcopy " + i + " " +
                        shell_quoted(tree.at("readme.txt")) + " ::/README.TXT"),
              0);
    ASSERT_EQ(run_quiet("MTOOLS_SKIP_CHECK=1 mcopy " + i + " " + shell_quoted(tree.at("big.dat")) +
                        " ::/UTIL/BIN/BIG.DAT"),
              0);
}

// With -C mkfs.fat creates the image itself and refuses a file that is already there, so each call
// needs a fresh path. 1440 counts blocks of 1024 bytes, 1474560 bytes in all. An empty label
// leaves out -n, which gives a volume without a label of its own.
void mkfs_floppy(const std::string& image, const char* label) {
    ASSERT_EQ(run_quiet(std::string("mkfs.fat -C ") + (*label ? "-n " + std::string(label) : "") +
                        " " + shell_quoted(image) + " 1440"),
              0);
}

// Every entry of the drive with what the search gives for it, directory by
// directory as the disk scan reads them.
std::vector<std::string> listing(char drive) {
    std::vector<std::string> lines;
    // The queue starts with the root as the empty string. Taking from the front and adding at the
    // back gives breadth-first order.
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        const std::string dir = pending.front();
        pending.pop_front();
        dos::FindData f;
        // The root gives "A:\" and the directory UTIL gives "A:\UTIL\"; the search adds "*.*".
        // Without the case for the empty name the root would get two backslashes.
        const std::string pattern = std::string(1, drive) + ":\\" + dir + (dir.empty() ? "" : "\\");
        // 0x37 asks for read-only, hidden, system, directory and archive entries. The volume label
        // bit, 0x08, is left out, so a label does not show up as a line.
        for (int rc = dos::find_first(pattern + "*.*", 0x37, f); rc == 0; rc = dos::find_next(f)) {
            lines.push_back(dir + "\\" + f.name + " " + std::to_string(f.attribute) + " " +
                            std::to_string(f.size) + " " + std::to_string(f.date) + " " +
                            std::to_string(f.time));
            // The entries "." and ".." are listed but not followed; queueing them would make the
            // loop run round the same directories.
            if (f.attribute == dos::ATTR_DIRECTORY && f.name[0] != '.')
                pending.push_back(dir.empty() ? f.name : dir + "\\" + f.name);
        }
    }
    return lines;
}

// The raw label is 11 characters with no terminating zero, hence the explicit length. "(none)" is
// shorter than a blank-padded label, so it can't be mistaken for one.
std::string label_of(char drive) {
    char raw[11];
    if (dos::find_volume_label(drive, raw) != 0) return "(none)";
    return std::string(raw, 11);
}

std::uint64_t free_bytes(char drive) {
    dos::DiskSpace space;
    // Drives are numbered from 1 here: 'A' gives 1, 'B' gives 2.
    if (dos::get_disk_space(drive - 'A' + 1, space) != 0) return 0;
    // The first factor is widened so that the whole product is computed in 64 bits.
    return std::uint64_t{space.available_clusters} * space.sectors_per_cluster *
           space.bytes_per_sector;
}

// An open error comes back as text in place of the content, so a comparison in a test fails and
// shows the error number.
std::string content_of(const std::string& dos_path) {
    int error = 0;
    dos::File in = dos::open_file(dos_path, dos::OpenMode::read_binary, error);
    if (error) return "(error " + std::to_string(error) + ")";
    std::string bytes(static_cast<std::size_t>(in.length()), '\0');
    in.read(bytes.data(), bytes.size());
    return bytes;
}

class BlockDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running on a host where loop devices can't be used.
        const std::string why = LoopDevice::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override { critical_error_text.clear(); }

    HostDrive drive{'X'};  // records the critical errors; A: and B: are mapped below
    // This refers to the tree owned by drive, so drive must stay declared before it.
    const test::TempTree& tree = drive.tree();
};

// This is a macro because GTEST_SKIP returns from the function it stands in: it has to expand in
// the test body itself. Inside a loop over cases it ends the whole test, not just that case.
#define ATTACH_OR_SKIP(loop)                                                                       \
    if ((loop).path().empty()) GTEST_SKIP() << "losetup could not attach a loop device here"

TEST_F(BlockDrive, ReadsAFatVolumeAsItsImageIs) {
    // The floppy as a whole device; a partitioned disk (MBR, one FAT16
    // partition from sector 2048) as the whole disk and as its partition.
    const std::string floppy = tree.at("floppy.img");
    mkfs_floppy(floppy, "FLOPPY");
    fill_image(tree, floppy);
    const std::string disk = tree.at("disk.img");
    ASSERT_EQ(run_quiet("truncate -s 20M " + shell_quoted(disk)), 0);
    ASSERT_EQ(run_quiet("{ echo 'start=2048, type=06' | sfdisk -q " + shell_quoted(disk) + "; }"),
              0)
        << "sfdisk (fdisk) is needed";
    // The offset is in sectors: 2048 * 512 = 1048576 bytes, the same place as @@1M for mtools
    // below and 1 << 20 for the loop device. The three must change together with the sfdisk start.
    ASSERT_EQ(run_quiet("mkfs.fat -F 16 --offset 2048 -n STICK " + shell_quoted(disk)), 0);
    fill_image(tree, disk, "@@1M");

    struct Case {
        const char* what;
        std::string image;
        long long offset;
        const char* label;
    };
    for (const Case& c :
         {Case{"floppy", floppy, 0, "FLOPPY     "}, Case{"whole disk", disk, 0, "STICK      "},
          Case{"partition", disk, 1 << 20, "STICK      "}}) {
        SCOPED_TRACE(c.what);
        // With an offset of 1 MiB the device begins at the FAT volume itself; with 0 the disk
        // image shows its partition table first.
        LoopDevice loop(c.image, /*read_only=*/false, c.offset);
        ATTACH_OR_SKIP(loop);
        dos::map_drive('A', loop.path());
        // B: reads the image file directly and serves as the reference for A:. In the partition
        // case it still sees the whole disk, so both ways must arrive at the same volume.
        dos::map_drive('B', c.image);
        dos::place_medium('A');
        EXPECT_EQ(label_of('A'), c.label);
        EXPECT_EQ(label_of('A'), label_of('B'));
        const std::vector<std::string> entries = listing('A');
        // The root gives UTIL and README.TXT, UTIL gives ".", ".." and BIN, and BIN gives ".",
        // ".." and BIG.DAT: 2 + 3 + 3 = 8.
        EXPECT_EQ(entries.size(), 8u);
        EXPECT_EQ(entries, listing('B'));
        EXPECT_EQ(free_bytes('A'), free_bytes('B'));
        // free_bytes gives 0 on failure, so the equality above would also hold if both drives
        // failed.
        EXPECT_GT(free_bytes('A'), 0u);
        EXPECT_EQ(content_of("A:\\UTIL\\BIN\\BIG.DAT"), std::string(70000, 'x'));
        dos::medium_done('A');
        EXPECT_TRUE(HostDrive::criticals().empty());
    }
}

TEST_F(BlockDrive, AMediumChangedBetweenTwoDisksIsReadAnew) {
    const std::string first = tree.at("first.img"), second = tree.at("second.img");
    mkfs_floppy(first, "FIRST");
    mkfs_floppy(second, "SECOND");
    fill_image(tree, second);
    LoopDevice loop(first);
    ATTACH_OR_SKIP(loop);
    dos::map_drive('A', loop.path());

    // While a disk is in, the drive holds the device open; once it is done,
    // it holds it no more.
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "FIRST      ");
    // The first floppy was formatted but not filled, so even its label must not appear as an
    // entry.
    EXPECT_EQ(listing('A'), std::vector<std::string>{});
    EXPECT_TRUE(loop.open_here());
    dos::medium_done('A');
    EXPECT_FALSE(loop.open_here());

    // A: is not mapped again after the swap: the same mapping must now give the second disk's
    // label and files, with nothing kept from the first.
    ASSERT_TRUE(loop.swap(second)) << "the device could not be detached and attached again";
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "SECOND     ");
    EXPECT_EQ(listing('A').size(), 8u);
    EXPECT_EQ(content_of("A:\\README.TXT"), "hello\n");
    dos::medium_done('A');
    EXPECT_FALSE(loop.open_here());
}

// A device that holds a CD (a loop device over an ISO image stands for the
// disc in a drive) is a CD drive, read as one.
TEST_F(BlockDrive, ADeviceHoldingACdIsReadAsACd) {
    if (!test::have_tool("genisoimage")) GTEST_SKIP() << "genisoimage is needed";
    tree.dir("src");
    tree.write("src/README.TXT", "hello\n");
    ASSERT_TRUE(test::make_iso("genisoimage -quiet -V SETUP", tree.at("cd.iso"), tree.at("src")));
    LoopDevice loop(tree.at("cd.iso"), /*read_only=*/true);
    ATTACH_OR_SKIP(loop);
    dos::map_drive('A', loop.path());
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "SETUP      ");
    EXPECT_EQ(content_of("A:\\README.TXT"), "hello\n");
    dos::medium_done('A');
    EXPECT_TRUE(HostDrive::criticals().empty());
}

TEST_F(BlockDrive, ADeviceWithoutMediumIsNotReady) {
    // The image is given no content, so the device over it stands for a drive with no disk in it.
    tree.file("empty.img");
    LoopDevice loop(tree.at("empty.img"));
    ATTACH_OR_SKIP(loop);
    dos::map_drive('A', loop.path());
    dos::install_critical_error_hook(critical_error_handler);
    dos::place_medium('A');
    char raw[11];
    EXPECT_EQ(dos::find_volume_label('A', raw), dos::ERR_CRITICAL);
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    dos::FindData found;
    // Cleared so that the next text can come only from find_first, not from the label search
    // before it.
    critical_error_text.clear();
    EXPECT_EQ(dos::find_first("A:\\*.*", 0x37, found), dos::ERR_CRITICAL);
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    dos::medium_done('A');
}

TEST_F(BlockDrive, ALabelIsWrittenOnlyWhereTheDeviceTakesWrites) {
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only device" : "writable device");
        const std::string image = tree.at(read_only ? "ro.img" : "rw.img");
        mkfs_floppy(image, "");
        fill_image(tree, image);
        // The image's bytes before the attempt, to show later that a refused write changed
        // nothing.
        const std::string before = tree.read(read_only ? "ro.img" : "rw.img");
        {
            // The inner block ends the loop device's life before the image file is looked at again
            // below.
            LoopDevice loop(image, read_only);
            ATTACH_OR_SKIP(loop);
            dos::map_drive('A', loop.path());
            // The record is shared by both passes, and the read-only one expects exactly one error
            // in it.
            HostDrive::criticals().clear();
            dos::place_medium('A');
            EXPECT_EQ(label_of('A'), "(none)");
            const int rc = dos::create_volume_label('A', "NEWNAME    ");
            if (read_only) {
                EXPECT_EQ(rc, dos::ERR_CRITICAL);
                ASSERT_EQ(HostDrive::criticals().size(), 1u);
                EXPECT_EQ(HostDrive::criticals()[0].code, dos::CRIT_WRITE_PROTECT);
                EXPECT_EQ(label_of('A'), "(none)");
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(label_of('A'), "NEWNAME    ");
            }
            dos::medium_done('A');
        }
        if (read_only) {
            EXPECT_EQ(tree.read("ro.img"), before);
        } else {
            // mlabel reads the label from the image independently of the drive code, which shows
            // that it reached the disk.
            EXPECT_NE(
                test::run_output("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + shell_quoted(image) + " ::")
                    .find("NEWNAME"),
                std::string::npos);
        }
    }
}

// The effective user and group for the life of the object (a saved root
// identity lets the test take root back).
class EffectiveUser {
public:
    // The group goes first, because once the effective user is no longer root the group could not
    // be changed. The destructor goes the other way round: root first, then its group.
    EffectiveUser(uid_t uid, gid_t gid) { ok_ = setegid(gid) == 0 && seteuid(uid) == 0; }
    ~EffectiveUser() {
        // Carrying on under the wrong identity would upset every later test, so the run stops
        // here.
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST_F(BlockDrive, ADeviceTheUserMayNotOpenSaysWhy) {
    const std::string image = tree.at("floppy.img");
    mkfs_floppy(image, "FLOPPY");
    LoopDevice loop(image);
    ATTACH_OR_SKIP(loop);
    struct stat st {};
    // st_rdev names the loop device, so the nodes made below lead to the same device but with an
    // owner group and mode of their own.
    ASSERT_EQ(stat(loop.path().c_str(), &st), 0);
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);  // the user must reach the node

    struct Case {
        const char* node;
        gid_t group;
        mode_t mode;
        const char* why;
    };
    // A device of group disk (6) that the group may read: joining it helps.
    // One only root may read: joining no group would.
    for (const Case& c : {Case{"sdb", 6, 0660, ": permission denied; join group disk"},
                          Case{"sdc", 0, 0600, ": permission denied"}}) {
        SCOPED_TRACE(c.node);
        const std::string node = tree.at(c.node);
        ASSERT_EQ(mknod(node.c_str(), S_IFBLK | c.mode, st.st_rdev), 0);
        ASSERT_EQ(chown(node.c_str(), 0, c.group), 0);
        dos::map_drive('A', node);
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
        {
            // Root is taken back at the end of this block, since the next pass needs it for mknod
            // and chown.
            EffectiveUser nobody(65534, 65534);
            ASSERT_TRUE(nobody.ok());
            dos::place_medium('A');
            char raw[11];
            EXPECT_EQ(dos::find_volume_label('A', raw), dos::ERR_CRITICAL);
            dos::medium_done('A');
        }
        // The temporary folder's path is cut in its middle to keep the row.
        EXPECT_EQ(critical_error_text.substr(0, 19), "Disk A: error /tmp/");
        // The 4 counts the slash and the three letters of the node name: the end must read "/sdb"
        // or "/sdc" and then the reason, so the cut spares the file name.
        EXPECT_EQ(critical_error_text.substr(critical_error_text.size() - std::strlen(c.why) - 4),
                  "/" + std::string(c.node) + c.why);
        EXPECT_LE(critical_error_text.size(), 78u);
    }
}

TEST(BlockDriveReason, ALongDevicePathIsCutInItsMiddleToFitTheRow) {
    const std::string path = "/dev/disk/by-id/usb-TEAC_FD-05PUB_0123456789ABCDEF-0:0-part1";
    const std::string why = dos::host::device_permission_reason(path, "floppy");
    // The path of 60 characters shrinks to 26, its first 11, three dots and its last 12. With 38
    // for the reason and the group that makes 64, and "Disk A: error " adds 14 to reach the 78
    // allowed below.
    EXPECT_EQ(why.size(), dos::CRITICAL_REASON_MAX);
    EXPECT_EQ(why, "/dev/disk/b...EF-0:0-part1: permission denied; join group floppy");
    // A short path stays whole, and an empty group name drops the advice to join one.
    EXPECT_EQ(dos::host::device_permission_reason("/dev/sdb", ""), "/dev/sdb: permission denied");
    critical_error_handler(dos::CRIT_NOT_READY, true, 0, why);
    EXPECT_LE(critical_error_text.size(), 78u) << "wider than the row from column 2";
    critical_error_text.clear();
}

}  // namespace
}  // namespace talliver
