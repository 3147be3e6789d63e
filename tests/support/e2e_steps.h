#pragma once
// Walks through the program that several whole-program tests share.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {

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
