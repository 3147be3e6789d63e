// The memory guard in a real terminal: a scan that runs out of memory offers
// the save and keeps every directory taken so far tied to its files; a budget
// too small for the load ends the program with its notice left on the screen
// and the stored files untouched; a larger budget then loads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

constexpr int DIRECTORIES = 20;
constexpr int FILES_PER_DIRECTORY = 50;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

class MemoryGuardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        tree_.dir("home");
        tree_.dir("work");
        tree_.dir("disk");
        for (int d = 0; d < DIRECTORIES; ++d) {
            char dir[16];
            std::snprintf(dir, sizeof dir, "disk/DIR%02d", d);
            tree_.dir(dir);
            for (int f = 0; f < FILES_PER_DIRECTORY; ++f) {
                char file[32];
                std::snprintf(file, sizeof file, "%s/FILE%03d.DAT", dir, f);
                tree_.file(file, f);
            }
        }
    }

    std::unique_ptr<TmuxSession> start(const char* budget) const {
        TmuxOptions options;
        options.working_dir = tree_.at("work");
        options.env = {{"HOME", tree_.at("home")},
                       {"XDG_CONFIG_HOME", tree_.at("home/.config")},
                       {"TALLIVER_DRIVE_A", tree_.at("disk")},
                       {"TALLIVER_MEMORY", budget}};
        auto tmux = std::make_unique<TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"}, options);
        EXPECT_TRUE(tmux->started());
        EXPECT_TRUE(tmux->wait_for_text("Press a key when ready to proceed", 10s))
            << tmux->capture();
        tmux->send_key("x");
        return tmux;
    }

    TempTree tree_;
};

TEST_F(MemoryGuardEndToEnd, ScanStopSavesWhatWasTakenAndLoadStopTouchesNothing) {
    {
        // About 64 bytes a file: the budget holds some 600 of the 1000.
        auto tmux = start("40000");
        ASSERT_TRUE(tmux->wait_for_text("start new files", 10s)) << tmux->capture();
        tmux->send_key("x");
        ASSERT_TRUE(tmux->wait_for_text("Add/Update", 10s)) << tmux->capture();
        tmux->send_key("6");
        ASSERT_TRUE(tmux->wait_for_text("Place the disk to be inventoried", 10s))
            << tmux->capture();
        tmux->send_key("Enter");
        ASSERT_TRUE(tmux->wait_for_text("Enter disk name for inventory", 10s)) << tmux->capture();
        tmux->send_text("BIG");
        tmux->send_key("Enter");
        ASSERT_TRUE(tmux->wait_for_text("Enter Disk Description", 10s)) << tmux->capture();
        tmux->send_key("Enter");
        ASSERT_TRUE(tmux->wait_for_text("OUT OF MEMORY TERMINATION", 20s)) << tmux->capture();
        ASSERT_TRUE(tmux->wait_for_text("Save new or updated inventory files, Y/N", 10s))
            << tmux->capture();
        tmux->send_key("y");
        ASSERT_TRUE(tmux->wait_for_text("press a key to proceed.", 10s)) << tmux->capture();
        tmux->send_key("x");
        auto status = tmux->wait_for_exit(20s);
        ASSERT_TRUE(status.has_value()) << tmux->capture();
        EXPECT_EQ(*status, 0);
    }

    const std::string disk_inv = read_all(tree_.at("work/DISK-INV.TLV"));
    const std::string file_inv = read_all(tree_.at("work/FILE-INV.TLV"));
    ASSERT_EQ(disk_inv.size() % 124, 0u);
    ASSERT_EQ(file_inv.size() % 37, 0u);
    const std::size_t directories = disk_inv.size() / 124;
    const std::size_t files = file_inv.size() / 37;
    EXPECT_GT(directories, 2u);
    EXPECT_LT(directories, DIRECTORIES + 1u) << "the stop came after the whole disk";
    // Every directory numbered in order and holding the files its count says,
    // each file carrying its directory's number: the next load ties them all.
    // Only the last may be short, where a file found no room.
    std::size_t next_file = 0;
    for (std::size_t d = 0; d < directories; ++d) {
        EXPECT_EQ(get16(disk_inv, d * 124), d + 1) << "directory " << d;
        const unsigned count = get16(disk_inv, d * 124 + 91);
        if (d + 1 < directories) {
            EXPECT_EQ(count, d == 0 ? 0u : unsigned{FILES_PER_DIRECTORY}) << "directory " << d;
        }
        for (unsigned f = 0; f < count && next_file < files; ++f, ++next_file)
            EXPECT_EQ(get16(file_inv, next_file * 37), d + 1) << "file " << next_file;
    }
    EXPECT_EQ(next_file, files);

    {
        auto tmux = start("20000");
        ASSERT_TRUE(tmux->wait_for_exit(20s).has_value()) << tmux->capture();
        EXPECT_NE(tmux->capture_history().find("OUT OF MEMORY TERMINATION"), std::string::npos)
            << tmux->capture_history();
    }
    EXPECT_EQ(read_all(tree_.at("work/DISK-INV.TLV")), disk_inv);
    EXPECT_EQ(read_all(tree_.at("work/FILE-INV.TLV")), file_inv);

    auto tmux = start("1M");
    ASSERT_TRUE(tmux->wait_for_text("M A I N   M E N U", 20s)) << tmux->capture();
    EXPECT_EQ(tmux->capture().find("start new files"), std::string::npos);
    tmux->send_key("Escape");
    ASSERT_TRUE(tmux->wait_for_text("into another program - Y or N?", 10s)) << tmux->capture();
    tmux->send_key("n");
    ASSERT_TRUE(tmux->wait_for_exit(10s).has_value()) << tmux->capture();
    EXPECT_EQ(read_all(tree_.at("work/FILE-INV.TLV")), file_inv);
}

}  // namespace
}  // namespace talliver::test
