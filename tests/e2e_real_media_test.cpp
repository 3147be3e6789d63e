// The whole program in a terminal (tmux, 80 x 25) taking real media: a
// labelled floppy on a loop device with a second medium swapped in during
// the same Add/Update. The images are made with mkfs.fat and mtools.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/loop_device.h"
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
        work.dir("DATA");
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
    void start(char label_option, const std::string& drive_a) {
        tmux = std::make_unique<test::TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", std::string(1, label_option), "A",
                                     "C:\\DATA", "N", "N"},
            test::TmuxOptions{.env = {{"HOME", home.path()},
                                      {"XDG_CONFIG_HOME", home.at("config")},
                                      {"TALLIVER_DRIVE_A", drive_a},
                                      {"TZ", "UTC"}},
                              .working_dir = work.path()});
        ASSERT_TRUE(tmux->started());
        ASSERT_TRUE(step("Press a key when ready to proceed"));
        tmux->send_key("Enter");
        ASSERT_TRUE(step("press another key to start new files"));
        tmux->send_key("Enter");
        ASSERT_TRUE(step("Take Inventory on A:"));
    }

    bool step(const char* text) {
        const bool shown = tmux->wait_for_text(text, STEP);
        EXPECT_TRUE(shown) << "waiting for \"" << text << "\" on\n" << tmux->capture();
        return shown;
    }

    // "disk name|subdirectory|file count" of every stored directory.
    std::vector<std::string> stored() const {
        std::vector<std::string> seen;
        for (const DiskEntry& d : test::stored_directories(work.at("DATA/DISK-INV.TLV")))
            seen.push_back(std::string(d.disk_name) + "|" + d.subdir + "|" +
                           std::to_string(d.file_count));
        return seen;
    }

    test::TempTree work;    // the working folder; C: is this folder
    test::TempTree home;    // HOME and XDG_CONFIG_HOME
    test::TempTree images;  // the images and the files put on them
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
    tmux->send_text("first");
    tmux->send_key("Enter");
    ASSERT_TRUE(step("inventoried, Y or N?"));

    // The medium changes while the program asks for another disk: the drive
    // no longer holds the device, so it can be swapped.
    ASSERT_TRUE(loop.swap(images.at("second.img"))) << "the device is still held open";
    tmux->send_key("y");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");
    ASSERT_TRUE(step("Enter Disk Description"));
    EXPECT_NE(tmux->capture().find("Disk:  SECOND"), std::string::npos) << tmux->capture();
    tmux->send_text("second");
    tmux->send_key("Enter");
    ASSERT_TRUE(step("inventoried, Y or N?"));
    tmux->send_key("n");
    ASSERT_TRUE(tmux->wait_for_text_gone("inventoried, Y or N?", STEP)) << tmux->capture();
    ASSERT_TRUE(test::quit_and_save(*tmux));

    EXPECT_EQ(stored(), (std::vector<std::string>{"FIRST      | |1", "FIRST      |LETTERS|1",
                                                  "SECOND     | |1", "SECOND     |EXTRA|1"}));
}

}  // namespace
}  // namespace talliver
