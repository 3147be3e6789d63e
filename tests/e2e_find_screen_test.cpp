// The find screen as a user meets it: the built program in a real terminal
// on a catalogue taken from a directory with --add, a text typed one letter
// at a time with the hits looked at after each, the disk of a hit, back to
// the menu; the same in the read-only second program, in colour, in a
// window larger than 80 x 25.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

class EndToEndFind : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        for (const char* path : {"README.TXT", "GAMES/DOOM/DOOM.EXE", "GAMES/DOOM/README.TXT",
                                 "Letters/To Mum.doc", "Letters/READY.TXT"}) {
            fs::create_directories(fs::path(folders.at("disk/" + std::string(path))).parent_path());
            folders.file("disk/" + std::string(path), 1000);
        }
        folders.dir("work/INV");
        ASSERT_EQ(folders.sh(shell_quoted(TALLIVER_BINARY) +
                             " --add --inventory INV --name SHELF --description 'A shelf' ../disk"),
                  0);
    }

    // The program at its main menu on the catalogue in C:\INV.
    std::vector<std::string> argv(const char* display = "B") const {
        return {TALLIVER_BINARY, display, "N", "A", "C:\\INV", "N", "D"};
    }

    // Types text a key at a time, waiting after each for what it must show.
    static ::testing::AssertionResult type_and_see(TmuxSession& tmux, const std::string& keys,
                                                   const std::vector<std::string>& counts) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            tmux.send_key(std::string(1, keys[i]));
            if (!tmux.wait_for_text(counts[i], 10s))
                return ::testing::AssertionFailure()
                       << "after \"" << keys.substr(0, i + 1) << "\" no \"" << counts[i] << "\":\n"
                       << tmux.capture();
        }
        return ::testing::AssertionSuccess();
    }

    RunFolders folders;
};

TEST_F(EndToEndFind, TypedALetterAtATimeTheHitsFollow) {
    TmuxSession tmux(argv(), folders.options());
    ASSERT_TRUE(past_title(tmux));
    ASSERT_TRUE(tmux.wait_for_text("Take Inventory on A:", 10s)) << tmux.capture();
    EXPECT_NE(tmux.capture().find("F or /  Find a File"), std::string::npos) << tmux.capture();
    tmux.send_key("f");
    ASSERT_TRUE(tmux.wait_for_text("F I N D   A   F I L E", 10s)) << tmux.capture();
    // R, RE, REA, READ: the two READMEs and READY; then READM the READMEs.
    ASSERT_TRUE(type_and_see(
        tmux, "readm",
        {"3 files found", "3 files found", "3 files found", "3 files found", "2 files found"}));
    EXPECT_NE(tmux.capture().find("SHELF       GAMES\\DOOM"), std::string::npos) << tmux.capture();
    tmux.send_key("Down");
    EXPECT_TRUE(tmux.wait_for_text("\\GAMES\\DOOM\\README.TXT", 10s)) << tmux.capture();
    // A long name is found too, and shows below the list.
    for (int i = 0; i < 5; ++i) tmux.send_key("BSpace");
    // T is in every .TXT and in "To Mum.doc"; TO only in that one.
    ASSERT_TRUE(type_and_see(tmux, "to m",
                             {"4 files found", "1 file found", "1 file found", "1 file found"}));
    EXPECT_TRUE(tmux.wait_for_text("To Mum.doc", 5s)) << tmux.capture();
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Disk name     SHELF", 10s)) << tmux.capture();
    EXPECT_NE(tmux.capture().find("Description   A shelf"), std::string::npos);
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("1 file found", 10s)) << tmux.capture();
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("M A I N   M E N U", 10s)) << tmux.capture();
    EXPECT_TRUE(tmux.wait_for_text("F or /  Find a File", 5s)) << tmux.capture();
}

// A FAT image made by mkfs.fat and taken by --add: the disk's box names the
// image where the user keeps it, the home folder as "~", on the row under
// the files; the directory taken before names its own folder there.
TEST_F(EndToEndFind, TheDiskBoxNamesTheImageItWasTakenFrom) {
    if (!have_tool("mcopy") || !have_tool("mkfs.fat")) GTEST_SKIP() << "mtools, dosfstools";
    folders.dir("home/floppies");
    folders.file("TETRIS.COM", 300);
    ASSERT_EQ(folders.sh("mkfs.fat -C -n GAMES3 floppies/GAMES3.IMG 360 && "
                         "mcopy -i floppies/GAMES3.IMG ../TETRIS.COM ::/",
                         "home"),
              0);
    ASSERT_EQ(
        folders.sh(shell_quoted(TALLIVER_BINARY) +
                   " --add --inventory INV --description 'Shelf 3' ../home/floppies/GAMES3.IMG"),
        0);
    TmuxSession tmux(argv(), folders.options());
    ASSERT_TRUE(past_title(tmux));
    ASSERT_TRUE(tmux.wait_for_text("Take Inventory on A:", 10s)) << tmux.capture();
    tmux.send_key("f");
    ASSERT_TRUE(tmux.wait_for_text("F I N D   A   F I L E", 10s)) << tmux.capture();
    ASSERT_TRUE(type_and_see(tmux, "tetris",
                             {"5 files found", "1 file found", "1 file found", "1 file found",
                              "1 file found", "1 file found"}));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Disk name     GAMES3", 10s)) << tmux.capture();
    // The box's rows as the screen has them, from its left edge.
    auto box_row = [&](int row) {
        std::istringstream lines(tmux.capture());
        std::string line;
        for (int r = 0; r <= row; ++r) std::getline(lines, line);
        line.resize(80, ' ');
        return line.substr(14, 52);
    };
    EXPECT_EQ(box_row(11), " Description   Shelf 3                              ")
        << tmux.capture();
    EXPECT_EQ(box_row(14), " Medium        ~/floppies/GAMES3.IMG                ")
        << tmux.capture();

    // SHELF, taken from the folder disk/ below the tree (not under home).
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("1 file found", 10s)) << tmux.capture();
    for (int i = 0; i < 6; ++i) tmux.send_key("BSpace");
    ASSERT_TRUE(type_and_see(tmux, "mum", {"5 files found", "1 file found", "1 file found"}));
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Disk name     SHELF", 10s)) << tmux.capture();
    std::string shelf = box_row(14);
    shelf.erase(shelf.find_last_not_of(' ') + 1);
    EXPECT_EQ(shelf.substr(0, 16), " Medium        /") << tmux.capture();
    EXPECT_EQ(shelf.substr(shelf.size() - 5), "/disk") << tmux.capture();
}

TEST_F(EndToEndFind, TheReadOnlySecondProgramFindsInColourInALargerWindow) {
    TmuxSession first(argv(), folders.options());
    ASSERT_TRUE(past_title(first));
    ASSERT_TRUE(first.wait_for_text("Take Inventory on A:", 10s)) << first.capture();

    TmuxOptions large = folders.options();
    large.cols = 100;
    large.rows = 30;
    TmuxSession second(argv("C"), large);
    ASSERT_TRUE(past_title(second));
    ASSERT_TRUE(second.wait_for_text("in use by another TALLIVER", 10s)) << second.capture();
    second.send_key("x");
    ASSERT_TRUE(second.wait_for_text("Take Inventory on A:", 10s)) << second.capture();
    second.send_key("/");
    ASSERT_TRUE(second.wait_for_text("F I N D", 10s)) << second.capture();
    // A pattern as One File Only reads one: *.T is an extension of one letter.
    ASSERT_TRUE(type_and_see(second, "*.TXT",
                             {"no file matches", "no file matches", "no file matches",
                              "no file matches", "3 files found"}));
    // The 80 x 25 screen stands in the middle of the window: its title row
    // (row 0 of the screen) starts ten columns in.
    const std::string screen = second.capture();
    const std::size_t title = screen.find("TALLIVER.EXE     F I N D");
    ASSERT_NE(title, std::string::npos) << screen;
    const std::size_t line_start = screen.rfind('\n', title);
    EXPECT_EQ(title - (line_start == std::string::npos ? 0 : line_start + 1), 10u) << screen;
    second.send_key("Escape");
    ASSERT_TRUE(second.wait_for_text("M A I N   M E N U", 10s)) << second.capture();
}

}  // namespace
}  // namespace talliver::test
