// Keys typed ahead in a real terminal: they answer the questions they were
// meant for, but never the one that gives up the catalogue's changes (the
// save question) nor the one that starts an empty catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

class TypedAheadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        tree_.dir("home");
        tree_.dir("work");
        tree_.dir("disk");
        tree_.file("disk/README.TXT", 10);
        TmuxOptions options;
        options.working_dir = tree_.at("work");
        options.env = {{"HOME", tree_.at("home")},
                       {"XDG_CONFIG_HOME", tree_.at("home/.config")},
                       {"TALLIVER_DRIVE_A", tree_.at("disk")}};
        tmux_ = std::make_unique<TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"}, options);
        ASSERT_TRUE(tmux_->started());
        ASSERT_TRUE(tmux_->wait_for_text("Press a key when ready to proceed", 10s))
            << tmux_->capture();
    }

    TempTree tree_;
    std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(TypedAheadEndToEnd, NeitherTheNewFilesNorTheSaveQuestionIsAnsweredBlind) {
    TmuxSession& tmux = *tmux_;
    // Two presses at the title screen: the second is not taken for "start new files".
    tmux.send_text("xx");
    ASSERT_TRUE(tmux.wait_for_text("start new files", 10s)) << tmux.capture();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(tmux.wait_for_text("start new files", 1s)) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("Add/Update", 10s)) << tmux.capture();
    ASSERT_TRUE(take_unlabelled_disk(tmux, "AHEAD", ""));

    // Quit, no export, and one N too many, all in one burst: the last N must
    // not throw the new disk away.
    tmux.send_text("9nn");
    ASSERT_TRUE(tmux.wait_for_text("Save new or updated inventory files, Y/N", 10s))
        << tmux.capture();
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(tmux.exit_status().has_value()) << tmux.capture_history();
    tmux.send_key("y");
    ASSERT_TRUE(tmux.wait_for_text("press a key to proceed.", 10s)) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_exit(20s).has_value()) << tmux.capture();
    EXPECT_EQ(std::filesystem::file_size(tree_.at("work/FILE-INV.TLV")), 37u);
    EXPECT_EQ(std::filesystem::file_size(tree_.at("work/DISK-INV.TLV")), 124u);
}

}  // namespace
}  // namespace talliver::test
