// --add over a shelf of 300 generated floppy images, labelled and
// unlabelled, stores the same catalogue files as taking the same images one
// by one in the full-screen program, in a real terminal, from a disk changer
// over the same images in drive A:, down to the image each disk was taken
// from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/report_files.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

constexpr int IMAGES = 300;

class EndToEndAddMedia : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        if (!have_tool("mcopy") || !have_tool("mkfs.fat")) GTEST_SKIP() << "mtools, dosfstools";
        fs::create_directories(root / "work" / "BYHAND");
        fs::create_directories(root / "work" / "BYADD");
        fs::create_directories(root / "shelf");
        fs::create_directories(root / "files" / "SUB");
    }
    // A shell line in the tree's own folder, where the shelf is.
    int sh(const std::string& line) const { return folders.sh(line, ""); }

    const RunFolders folders;
    const fs::path root = folders.path();
};

TEST_F(EndToEndAddMedia, ThreeHundredImagesStoreWhatTakingThemOneByOneStores) {
    // Every image: two files in the root and one in SUB; one file's size and
    // name differ from image to image, so each disk holds its own records.
    std::ofstream(root / "files" / "README.TXT") << "read me";
    std::ofstream(root / "files" / "SUB" / "NOTES.DOC") << "notes";
    std::vector<std::string> images;
    std::string script = "set -e; cd shelf\n";
    for (int i = 0; i < IMAGES; ++i) {
        char name[32];
        const bool labelled = i % 2 == 0;
        std::snprintf(name, sizeof name, labelled ? "l%03d.img" : "disk-%03d.img", i);
        images.push_back(name);
        char own[32];
        std::snprintf(own, sizeof own, "F%03d.DAT", i);
        script += "mkfs.fat -C " +
                  std::string(labelled ? "-n SHELF" + std::to_string(i) + " " : "") + name +
                  " 360 >/dev/null\n";
        script += "head -c " + std::to_string(i * 7) + " /dev/zero > " + own + "\n";
        script += "mcopy -s -i " + std::string(name) + " ../files/README.TXT ../files/SUB " + own +
                  " ::/\nrm " + own + "\n";
    }
    std::ofstream(root / "make.sh") << script;
    ASSERT_EQ(sh("sh make.sh"), 0);

    std::string add = shell_quoted(TALLIVER_BINARY) + " --add --inventory work/BYADD";
    for (const std::string& image : images) add += " shelf/" + image;
    ASSERT_EQ(sh(add), 0);

    // The full-screen program takes the same shelf from a disk changer: the
    // next image at every "Place the disk", the label or the offered name
    // taken with ENTER, a blank description, Y for the next.
    TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:\\BYHAND", "N", "N"},
                     folders.options({{"TALLIVER_DRIVE_A", (root / "shelf").string() + "/*.img"}}));
    ASSERT_TRUE(start_new_files(tmux));
    tmux.send_key("6");
    ASSERT_TRUE(tmux.wait_for_text("Place the disk to be inventoried", 10s)) << tmux.capture();
    int unlabelled = 0;
    for (int i = 0; i < IMAGES; ++i) {
        SCOPED_TRACE(i);
        tmux.send_key("Enter");
        bool described = false;
        for (int poll = 0; poll < 400 && !described; ++poll) {
            const std::string screen = tmux.capture();
            if (screen.find("Enter Disk Description") != std::string::npos) {
                described = true;
            } else if (screen.find("Enter disk name for inventory") != std::string::npos) {
                tmux.send_key("Enter");
                ++unlabelled;
                ASSERT_TRUE(tmux.wait_for_text_gone("Enter disk name for inventory", 10s))
                    << tmux.capture();
            } else {
                ::usleep(25'000);
            }
        }
        ASSERT_TRUE(described) << tmux.capture();
        tmux.send_key("Enter");
        if (i + 1 < IMAGES) {
            ASSERT_TRUE(tmux.wait_for_text("inventoried, Y or N?", 10s)) << tmux.capture();
            tmux.send_key("y");
            ASSERT_TRUE(tmux.wait_for_text("Place the disk to be inventoried", 10s))
                << tmux.capture();
        } else {
            // The last image: the changer is empty, and a key ends the sitting.
            ASSERT_TRUE(tmux.wait_for_text("Drive empty: all 300 taken", 10s)) << tmux.capture();
            tmux.send_key("y");
        }
    }
    EXPECT_EQ(unlabelled, IMAGES / 2);
    ASSERT_TRUE(tmux.wait_for_text_gone("Drive empty", 10s)) << tmux.capture();
    ASSERT_TRUE(quit_and_save(tmux));

    // FULL-INV.TLV too: each disk names the same image it was taken from,
    // whether the changer or --add put it in the drive.
    for (const char* name : {"DISK-INV.TLV", "FILE-INV.TLV", "FULL-INV.TLV"}) {
        SCOPED_TRACE(name);
        const std::string by_hand = read_bytes(root / "work" / "BYHAND" / name);
        // Two directories and three files on every disk.
        const bool disks = std::string_view(name) == "DISK-INV.TLV";
        if (std::string_view(name) != "FULL-INV.TLV")
            EXPECT_EQ(by_hand.size(), (disks ? 124u * 2 : 37u * 3) * IMAGES);
        else
            EXPECT_NE(by_hand.find((root / "shelf" / "disk-299.img").string()), std::string::npos);
        EXPECT_TRUE(read_bytes(root / "work" / "BYADD" / name) == by_hand);
    }
}

}  // namespace
}  // namespace talliver::test
