// The whole program in a terminal (tmux, 80 x 25) taking real media: a
// labelled floppy on a loop device with a second medium swapped in during
// the same Add/Update, and a disk changer of three images taken with ENTER
// and Y alone. The images are made and checked with mkfs.fat, mtools and
// fsck.fat.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/loop_device.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver {
namespace {

using test::run_quiet;
using test::shell_quoted;

constexpr auto STEP = std::chrono::seconds(15);

// A working folder with C:\DATA for the catalogue and a home; the program
// runs in tmux with drive A: mapped as the test says.
class RealMediaRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::tmux_available()) GTEST_SKIP() << "tmux is needed";
        for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mlabel"})
            if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed (mtools, dosfstools)";
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        folders.dir("work/DATA");
        images.write("readme.txt", "Read me first\r\n");
    }

    // A 1.44 MB floppy (label: null for none) with README.TXT in the root and
    // one directory holding it again.
    void make_floppy(const std::string& relative, const char* label, const char* dir) {
        const std::string path = images.at(relative);
        ASSERT_EQ(run_quiet(std::string("mkfs.fat -C ") +
                            (label ? std::string("-n ") + label + " " : "") + shell_quoted(path) +
                            " 1440"),
                  0);
        const std::string in = "-i " + shell_quoted(path);
        const std::string readme = shell_quoted(images.at("readme.txt"));
        ASSERT_EQ(run_quiet("mmd " + in + " ::/" + dir), 0);
        ASSERT_EQ(run_quiet("mcopy " + in + " " + readme + " ::/README.TXT"), 0);
        ASSERT_EQ(run_quiet("mcopy " + in + " " + readme + " ::/" + dir + "/README.TXT"), 0);
    }

    // The settings on the command line (monochrome, the label option, drive
    // A, C:\DATA, no information screens, no subdirectory names), the
    // start-up answered up to the main menu.
    // drive_a: TALLIVER_DRIVE_A, or empty for the drives folder's a: link.
    void start(char label_option, const std::string& drive_a) {
        test::TmuxOptions options = folders.options();
        if (!drive_a.empty()) options.env.emplace_back("TALLIVER_DRIVE_A", drive_a);
        tmux = std::make_unique<test::TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", std::string(1, label_option), "A",
                                     "C:\\DATA", "N", "N"},
            options);
        ASSERT_TRUE(test::start_new_files(*tmux));
    }

    ::testing::AssertionResult step(const char* text) const { return test::shows(*tmux, text); }

    // "disk name|subdirectory|file count" of every stored directory.
    std::vector<std::string> stored() const {
        std::vector<std::string> seen;
        for (const DiskEntry& d : test::stored_directories(folders.at("work/DATA/DISK-INV.TLV")))
            seen.push_back(std::string(d.disk_name) + "|" + d.subdir + "|" +
                           std::to_string(d.file_count));
        return seen;
    }

    // Row 19 from column 41, where a changer's medium is named.
    std::string medium_row() const {
        const std::string screen = tmux->capture();
        std::size_t at = 0;
        for (int row = 0; row < 19 && at != std::string::npos; ++row)
            at = screen.find('\n', at) + 1;
        const std::string line = screen.substr(at, screen.find('\n', at) - at);
        return line.size() > 41 ? line.substr(41) : "";
    }

    test::RunFolders folders;  // C: is its working folder
    test::TempTree images;     // the images and the files put on them
    std::unique_ptr<test::TmuxSession> tmux;
};

TEST_F(RealMediaRun, AFloppyOnALoopDeviceAndASecondMediumSwappedInTheSameRun) {
    if (const std::string why = test::LoopDevice::unavailable(); !why.empty()) GTEST_SKIP() << why;
    make_floppy("first.img", "FIRST", "LETTERS");
    make_floppy("second.img", "SECOND", "EXTRA");
    test::LoopDevice loop(images.at("first.img"));
    if (loop.path().empty()) GTEST_SKIP() << "losetup could not attach a loop device here";
    start('N', loop.path());
    tmux->send_key("6");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");
    ASSERT_TRUE(step("Enter Disk Description"));
    EXPECT_NE(tmux->capture().find("Disk:  FIRST"), std::string::npos) << tmux->capture();
    ASSERT_TRUE(test::describe_disk(*tmux, "first"));

    // The medium changes while the program asks for another disk: the drive
    // no longer holds the device, so it can be swapped.
    ASSERT_TRUE(loop.swap(images.at("second.img"))) << "the device is still held open";
    tmux->send_key("y");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");
    ASSERT_TRUE(step("Enter Disk Description"));
    EXPECT_NE(tmux->capture().find("Disk:  SECOND"), std::string::npos) << tmux->capture();
    ASSERT_TRUE(test::describe_disk(*tmux, "second"));
    ASSERT_TRUE(test::no_other_disk(*tmux));
    ASSERT_TRUE(test::quit_and_save(*tmux));

    EXPECT_EQ(stored(), (std::vector<std::string>{"FIRST      | |1", "FIRST      |LETTERS|1",
                                                  "SECOND     | |1", "SECOND     |EXTRA|1"}));
}

// Three images, one without a label, taken through a changer with ENTER and
// Y alone; the stored files are byte for byte those of a run that takes the
// same images by pointing the drive at each in turn and typing the name.
TEST_F(RealMediaRun, AChangerOfThreeImagesTakenWithEnterAndYAlone) {
    if (!test::have_tool("fsck.fat")) GTEST_SKIP() << "fsck.fat is needed (dosfstools)";
    images.dir("shelf");
    images.dir("by_hand");
    make_floppy("shelf/DISK1.IMG", "FIRST", "LETTERS");
    make_floppy("shelf/DISK2.IMG", "SECOND", "EXTRA");
    make_floppy("shelf/DISK3.IMG", nullptr, "GAMES");
    for (const char* name : {"DISK1.IMG", "DISK2.IMG", "DISK3.IMG"})
        std::filesystem::copy_file(images.at(std::string("shelf/") + name),
                                   images.at(std::string("by_hand/") + name));

    start('Y', images.at("shelf/*.IMG"));
    tmux->send_key("6");
    for (const char* medium : {"DISK1.IMG, 1 of 3", "DISK2.IMG, 2 of 3"}) {
        ASSERT_TRUE(step("Place the disk to be inventoried"));
        // The medium the key puts in, and nothing of the disk taken before.
        EXPECT_EQ(medium_row(), std::string("next: ") + medium);
        EXPECT_EQ(tmux->capture().find("FIRST      "), std::string::npos) << tmux->capture();
        tmux->send_key("Enter");
        ASSERT_TRUE(step("Is DISK name above OK, Y or N?"));
        EXPECT_EQ(medium_row(), medium);
        tmux->send_key("y");
        ASSERT_TRUE(test::describe_disk(*tmux, ""));
        tmux->send_key("y");
    }
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    EXPECT_EQ(medium_row(), "next: DISK3.IMG, 3 of 3");
    EXPECT_EQ(tmux->capture().find("SECOND     "), std::string::npos) << tmux->capture();
    tmux->send_key("Enter");
    ASSERT_TRUE(step("No disk volume label (name) found"));
    EXPECT_EQ(medium_row(), "DISK3.IMG, 3 of 3");
    EXPECT_NE(tmux->capture().find("DISK3______"), std::string::npos) << tmux->capture();
    tmux->send_key("Enter");
    // After the last medium nothing more can be placed: the sitting ends
    // with a key, without the another-disk question.
    ASSERT_TRUE(test::describe_disk(*tmux, "", "Drive empty: all 3 taken"));
    EXPECT_NE(tmux->capture().find("Press a key to continue"), std::string::npos);
    EXPECT_EQ(medium_row(), "Drive empty: all 3 taken");
    EXPECT_EQ(tmux->capture().find("inventoried, Y or N?"), std::string::npos) << tmux->capture();
    tmux->send_key("y");
    ASSERT_TRUE(tmux->wait_for_text_gone("Drive empty", STEP)) << tmux->capture();
    EXPECT_EQ(medium_row(), "");
    // Add/Update again on the empty changer says so at once.
    tmux->send_key("6");
    ASSERT_TRUE(step("Drive empty: all 3 taken"));
    EXPECT_EQ(tmux->capture().find("Place the disk"), std::string::npos) << tmux->capture();
    tmux->send_key("x");
    ASSERT_TRUE(tmux->wait_for_text_gone("Drive empty", STEP)) << tmux->capture();
    ASSERT_TRUE(test::quit_and_save(*tmux));

    EXPECT_EQ(stored(), (std::vector<std::string>{"DISK3      | |1", "DISK3      |GAMES|1",
                                                  "FIRST      | |1", "FIRST      |LETTERS|1",
                                                  "SECOND     | |1", "SECOND     |EXTRA|1"}));
    const std::string label =
        test::run_output("mlabel -s -i " + shell_quoted(images.at("shelf/DISK3.IMG")) + " ::");
    EXPECT_NE(label.find("Volume label is DISK3"), std::string::npos) << label;
    EXPECT_EQ(run_quiet("fsck.fat -n " + shell_quoted(images.at("shelf/DISK3.IMG"))), 0);
    const std::string disk_inv = test::read_bytes(folders.at("work/DATA/DISK-INV.TLV"));
    const std::string file_inv = test::read_bytes(folders.at("work/DATA/FILE-INV.TLV"));
    ASSERT_EQ(disk_inv.size(), 6 * 124u);
    ASSERT_EQ(file_inv.size(), 6 * 37u);

    // The same disks by hand: the drives folder's a: pointed at each image in
    // turn, the unlabelled one named by typing.
    std::filesystem::remove(folders.at("work/DATA/DISK-INV.TLV"));
    std::filesystem::remove(folders.at("work/DATA/FILE-INV.TLV"));
    folders.dir("home/.config/talliver");
    folders.dir("home/.config/talliver/drives");
    const std::string link = folders.at("home/.config/talliver/drives/a:");
    start('Y', "");
    tmux->send_key("6");
    for (const char* name : {"DISK1.IMG", "DISK2.IMG", "DISK3.IMG"}) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(images.at(std::string("by_hand/") + name), link);
        ASSERT_TRUE(step("Place the disk to be inventoried"));
        tmux->send_key("Enter");
        if (std::string(name) == "DISK3.IMG") {
            ASSERT_TRUE(step("No disk volume label (name) found"));
            tmux->send_text("DISK3");
            tmux->send_key("Enter");
        } else {
            ASSERT_TRUE(step("Is DISK name above OK, Y or N?"));
            tmux->send_key("y");
        }
        ASSERT_TRUE(test::describe_disk(*tmux, ""));
        tmux->send_key(std::string(name) == "DISK3.IMG" ? "n" : "y");
    }
    ASSERT_TRUE(tmux->wait_for_text_gone("inventoried, Y or N?", STEP)) << tmux->capture();
    ASSERT_TRUE(test::quit_and_save(*tmux));
    EXPECT_TRUE(test::read_bytes(folders.at("work/DATA/DISK-INV.TLV")) == disk_inv)
        << "DISK-INV.TLV differs";
    EXPECT_TRUE(test::read_bytes(folders.at("work/DATA/FILE-INV.TLV")) == file_inv)
        << "FILE-INV.TLV differs";
}

}  // namespace
}  // namespace talliver
