#pragma once
// What the whole-program tests share: the folders a run takes place in, the
// terminal's options over them, and walks through the program's screens.
//
//   test::RunFolders run;                          // work/ and home/
//   test::TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:\\DATA", "N", "N"},
//                          run.options({{"TALLIVER_DRIVE_A", image}}));
//   ASSERT_TRUE(test::start_new_files(tmux));      // at the main menu
//   ASSERT_TRUE(test::take_unlabelled_disk(tmux, "GAMES", "A shelf"));
//   ASSERT_TRUE(test::quit_and_save(tmux));

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/catalogue.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {

// A temporary tree for one run, removed at the end, with work/, the working
// folder the program starts in (drive C:, where CONFIG.TLV goes), and home/,
// its HOME, whose .config is XDG_CONFIG_HOME: no drives folder of the
// user's takes part.
class RunFolders : public TempTree {
public:
    RunFolders();

    std::string work() const { return at("work"); }
    std::string home() const { return at("home"); }

    // The program's terminal: HOME and XDG_CONFIG_HOME as above, the working
    // folder, and env added.
    TmuxOptions options(std::vector<std::pair<std::string, std::string>> env = {}) const;
    // The shell line "cd IN && { HOME=... XDG_CONFIG_HOME=... TZ=UTC
    // MTOOLS_SKIP_CHECK=1 LINE; }", IN a folder below the tree ("" for the
    // tree itself): the whole of LINE runs there, and the variables go to
    // its first command.
    std::string shell_line(const std::string& line, std::string_view in = "work") const;
    // shell_line run with no input and its output discarded; its exit status.
    int sh(const std::string& line, std::string_view in = "work") const;
};

// The screen shows text within the timeout; otherwise a failure that names
// the text and shows the screen.
::testing::AssertionResult shows(const TmuxSession& tmux, std::string_view text,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(15));

// A key past the title screen ("Press a key when ready to proceed").
::testing::AssertionResult past_title(TmuxSession& tmux);
// A first run, without a catalogue: past the title, a key that starts new
// files, then the main menu with "Take Inventory on" the drive.
::testing::AssertionResult start_new_files(TmuxSession& tmux, char drive = 'A');

// At "Enter Disk Description": the description (nothing when empty) and
// ENTER, up to the question whether another disk follows.
// then: what the screen shows once the disk is taken (the another-disk
// question, or after a changer's last medium "Drive empty").
::testing::AssertionResult describe_disk(TmuxSession& tmux, std::string_view description,
                                         std::string_view then = "inventoried, Y or N?");
// N to the question whether another disk follows, which then goes.
::testing::AssertionResult no_other_disk(TmuxSession& tmux);

// Menu item 6 for a disk without a volume label: the disk, its name and its
// description, then N to "another disk". Starts at the main menu and ends
// there; fails naming the screen that did not come.
::testing::AssertionResult take_unlabelled_disk(TmuxSession& tmux, std::string_view name,
                                                std::string_view description);

// Item 9 at the main menu, no export, the catalogue saved: the program ends
// with status 0 and its closing screen.
::testing::AssertionResult quit_and_save(TmuxSession& tmux);

// The records of a saved DISK-INV.TLV and FILE-INV.TLV, decoded (links unset).
std::vector<DiskEntry> stored_directories(const std::string& disk_inv);
std::vector<FileEntry> stored_files(const std::string& file_inv);

}  // namespace talliver::test
