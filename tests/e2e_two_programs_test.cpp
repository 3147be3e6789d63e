// Two programs on one inventory directory in real terminals, each taking a
// disk: the second one is told the catalogue is in use, exports it and is
// refused the save with the reason; the first one's save then stores its
// disk beside the earlier one, and keeps the pair it replaced as .BAK.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

std::string screen_row(const TmuxSession& tmux, int row) {
    std::istringstream lines(tmux.capture());
    std::string line;
    for (int r = 0; std::getline(lines, line); ++r)
        if (r == row) return line;
    return {};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(work / "INV");
        fs::create_directories(disk / "DOCS");
        folders.write("disk/README.TXT", "hello");
        folders.write("disk/DOCS/NOTES.TXT", "notes");
        options = folders.options(
            {{"TALLIVER_DRIVE_A", disk.string()}, {"TALLIVER_DRIVE_C", work.string()}});
    }

    // Monochrome, labels never written, drive A, the catalogue in C:\INV.
    std::vector<std::string> argv() const {
        return {TALLIVER_BINARY, "B", "N", "A", "C:\\INV", "N", "N"};
    }

    const RunFolders folders;
    const fs::path work = folders.work();
    const fs::path disk = fs::path(folders.path()) / "disk";
    TmuxOptions options;
};

TEST_F(TwoPrograms, TheSecondIsToldAndSavesNothingTheFirstSavesWhole) {
    // An earlier run leaves a catalogue of one disk.
    {
        TmuxSession first_run(argv(), options);
        ASSERT_TRUE(start_new_files(first_run));
        ASSERT_TRUE(first_run.wait_for_text("Add/Update", 10s)) << first_run.capture();
        ASSERT_TRUE(take_unlabelled_disk(first_run, "FIRST", "taken before"));
        ASSERT_TRUE(quit_and_save(first_run));
    }
    const std::string one_disk_files = folders.read("work/INV/FILE-INV.TLV");
    const std::string one_disk_disks = folders.read("work/INV/DISK-INV.TLV");
    ASSERT_EQ(one_disk_disks.size(), 2u * 124);

    // The first program: loads without a notice and takes a disk.
    TmuxSession first(argv(), options);
    ASSERT_TRUE(past_title(first));
    ASSERT_TRUE(first.wait_for_text("Add/Update", 10s)) << first.capture();
    EXPECT_EQ(first.capture().find("in use"), std::string::npos) << first.capture();
    ASSERT_TRUE(take_unlabelled_disk(first, "SECOND", "taken first"));

    // The second program on the same directory meanwhile.
    {
        TmuxSession second(argv(), options);
        ASSERT_TRUE(past_title(second));
        ASSERT_TRUE(second.wait_for_text("in use by another TALLIVER", 10s)) << second.capture();
        EXPECT_EQ(screen_row(second, 16), "  The catalogue is in use by another TALLIVER.");
        EXPECT_EQ(screen_row(second, 17),
                  "  Reports and the export work; changes made in this run are not saved.");
        second.send_key("x");
        ASSERT_TRUE(second.wait_for_text("Add/Update", 10s)) << second.capture();
        // A change in memory: a disk of its own.
        ASSERT_TRUE(take_unlabelled_disk(second, "THIRD", "taken second"));
        // The export goes on; the save is refused with the reason.
        second.send_key("9");
        ASSERT_TRUE(second.wait_for_text("into another program - Y or N?", 10s))
            << second.capture();
        second.send_key("y");
        ASSERT_TRUE(second.wait_for_text("Use ESC key when done changing choices.", 10s))
            << second.capture();
        second.send_key("Escape");
        ASSERT_TRUE(second.wait_for_text("Sort, continue with report", 10s)) << second.capture();
        second.send_key("s");
        ASSERT_TRUE(second.wait_for_text("Press a key when drive is ready.", 10s))
            << second.capture();
        second.send_key("x");
        ASSERT_TRUE(
            second.wait_for_text("Not saved: another TALLIVER is using this catalogue.", 10s))
            << second.capture();
        EXPECT_EQ(screen_row(second, 4).substr(24),
                  "Not saved: another TALLIVER is using this catalogue.");
        EXPECT_EQ(screen_row(second, 5).substr(24), "Press a key to continue");
        EXPECT_EQ(second.capture().find("Y/N"), std::string::npos) << second.capture();
        second.send_key("x");
        const auto status = second.wait_for_exit(20s);
        ASSERT_TRUE(status.has_value()) << second.capture();
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(second.capture_history().find("Version"), std::string::npos)
            << second.capture_history();
    }
    EXPECT_EQ(folders.read("work/INV/FILE-INV.TLV"), one_disk_files);
    EXPECT_EQ(folders.read("work/INV/DISK-INV.TLV"), one_disk_disks);
    // FULL-INV.TLV holds the host's free space in full, which the records cap;
    // FIND-INV.TLV is the search index of the pair.
    EXPECT_EQ(names_in(work / "INV"),
              (std::vector<std::string>{"ASCIIFIL.TLV", "DISK-INV.TLV", "FILE-INV.TLV",
                                        "FIND-INV.TLV", "FULL-INV.TLV"}));

    // The first program's save: both disks, and the one-disk pair as .BAK.
    ASSERT_TRUE(quit_and_save(first));
    const std::string disks = folders.read("work/INV/DISK-INV.TLV");
    EXPECT_EQ(disks.size(), 4u * 124);
    EXPECT_EQ(disks.substr(2, 11), "FIRST      ");
    EXPECT_EQ(disks.substr(2 * 124 + 2, 11), "SECOND     ");
    EXPECT_EQ(folders.read("work/INV/FILE-INV.BAK"), one_disk_files);
    EXPECT_EQ(folders.read("work/INV/DISK-INV.BAK"), one_disk_disks);

    // With no one holding it, the next program loads without a notice.
    TmuxSession after(argv(), options);
    ASSERT_TRUE(past_title(after));
    ASSERT_TRUE(after.wait_for_text("M A I N   M E N U", 10s)) << after.capture();
    EXPECT_EQ(after.capture().find("in use"), std::string::npos) << after.capture();
}

// Two first runs before the inventory directory exists: the first holds the
// directory above it (C:, the working folder) from its start, so the second
// is told the catalogue is in use and saves nothing. Killed without saving,
// the first lets go: the next program starts new files without a notice,
// and its save makes the directory.
TEST_F(TwoPrograms, TwoFirstRunsDoNotSaveOverEachOther) {
    fs::remove_all(work / "INV");
    TmuxSession first(argv(), options);
    ASSERT_TRUE(start_new_files(first));
    ASSERT_TRUE(take_unlabelled_disk(first, "FIRST", "taken first"));
    {
        TmuxSession second(argv(), options);
        ASSERT_TRUE(past_title(second));
        ASSERT_TRUE(second.wait_for_text("press another key to start new files", 10s))
            << second.capture();
        second.send_key("x");
        ASSERT_TRUE(second.wait_for_text("in use by another TALLIVER", 10s)) << second.capture();
        EXPECT_EQ(screen_row(second, 16), "  The catalogue is in use by another TALLIVER.");
        second.send_key("x");
        ASSERT_TRUE(second.wait_for_text("Add/Update", 10s)) << second.capture();
        ASSERT_TRUE(take_unlabelled_disk(second, "SECOND", "taken second"));
        second.send_key("9");
        ASSERT_TRUE(second.wait_for_text("into another program - Y or N?", 10s))
            << second.capture();
        second.send_key("n");
        ASSERT_TRUE(
            second.wait_for_text("Not saved: another TALLIVER is using this catalogue.", 10s))
            << second.capture();
        second.send_key("x");
        ASSERT_TRUE(second.wait_for_exit(20s).has_value()) << second.capture();
    }
    EXPECT_FALSE(fs::exists(work / "INV"));

    ASSERT_GT(first.pid(), 0);
    ::kill(first.pid(), SIGKILL);
    ASSERT_TRUE(first.wait_for_exit(10s).has_value());

    TmuxSession third(argv(), options);
    ASSERT_TRUE(start_new_files(third));
    EXPECT_EQ(third.capture().find("in use"), std::string::npos) << third.capture();
    ASSERT_TRUE(take_unlabelled_disk(third, "THIRD", "taken third"));
    ASSERT_TRUE(quit_and_save(third));
    const std::string disks = folders.read("work/INV/DISK-INV.TLV");
    ASSERT_EQ(disks.size(), 2u * 124);
    EXPECT_EQ(disks.substr(2, 11), "THIRD      ");
}

// C:\INV a symbolic link to the real folder, as the user set it up: the
// first run's save goes through it, and the next run finds the catalogue
// there (it used to offer new files, and its save failed with "Path not
// found", losing the run's disks).
TEST_F(TwoPrograms, AnInventoryDirectoryReachedThroughALinkIsUsed) {
    const fs::path real = fs::path(folders.path()) / "real-inv";
    fs::create_directories(real);
    fs::remove_all(work / "INV");
    fs::create_directory_symlink(real, work / "INV");
    {
        TmuxSession first(argv(), options);
        ASSERT_TRUE(start_new_files(first));
        ASSERT_TRUE(take_unlabelled_disk(first, "LINKED", "through a link"));
        ASSERT_TRUE(quit_and_save(first));
    }
    EXPECT_TRUE(fs::is_symlink(work / "INV"));
    const std::string disks = folders.read("real-inv/DISK-INV.TLV");
    ASSERT_EQ(disks.size(), 2u * 124);
    EXPECT_EQ(disks.substr(2, 11), "LINKED     ");

    TmuxSession second(argv(), options);
    ASSERT_TRUE(past_title(second));
    ASSERT_TRUE(second.wait_for_text("M A I N   M E N U", 10s)) << second.capture();
    EXPECT_EQ(second.capture().find("start new files"), std::string::npos) << second.capture();
}

}  // namespace
}  // namespace talliver::test
