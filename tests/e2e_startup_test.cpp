// The built program in a real terminal: it starts, waits for keys, ends on ESC
// with status 0, survives a window that is too small, and leaves the terminal
// usable however it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> SIX_ARGUMENTS{"B", "N", "A", "C:", "N", "N"};
constexpr const char* CLOSING_TEXT = "TALLIVER.EXE Version 2.10";
constexpr const char* TOO_SMALL_TEXT = "at least 80 x 25";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }

    fs::path stty_file() const { return root_ / "stty.txt"; }

    TmuxOptions options(int cols = 80, int rows = 25) const {
        TmuxOptions o = folders_.options({{"STTY_FILE", stty_file().string()},
                                          {"MODES_BEFORE", modes_file("before").string()},
                                          {"MODES_AFTER", modes_file("after").string()}});
        o.cols = cols;
        o.rows = rows;
        return o;
    }
    // The terminal's modes as `stty -g` gives them, at one moment of a run.
    fs::path modes_file(std::string_view moment) const {
        return root_ / ("modes-" + std::string(moment) + ".txt");
    }
    std::string modes_at(std::string_view moment) const {
        std::ifstream in(modes_file(moment));
        std::string modes;
        std::getline(in, modes);
        return modes;
    }

    // The program, then its status and the terminal's modes once it is gone;
    // the shell stays so that the terminal's state can be read.
    static std::vector<std::string> wrapped_program() {
        std::vector<std::string> argv{
            "sh", "-c",
            "stty -g > \"$MODES_BEFORE\"; \"$0\" \"$@\"; echo \"EXIT=$?\"; "
            "stty -g > \"$MODES_AFTER\"; stty -a > \"$STTY_FILE\"; "
            "echo SHELL-BACK; sleep 60",
            TALLIVER_BINARY};
        argv.insert(argv.end(), SIX_ARGUMENTS.begin(), SIX_ARGUMENTS.end());
        return argv;
    }
    static std::vector<std::string> bare_program(const std::string& display = "B") {
        std::vector<std::string> argv{TALLIVER_BINARY};
        argv.insert(argv.end(), SIX_ARGUMENTS.begin(), SIX_ARGUMENTS.end());
        argv[1] = display;
        return argv;
    }

    // The program is up once it has taken over the screen and stopped drawing.
    static bool wait_until_settled(const TmuxSession& tmux) {
        auto end = std::chrono::steady_clock::now() + 10s;
        std::string last;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            std::string now = tmux.capture();
            if (tmux.pane_format("#{alternate_on}") == "1" && now == last) return true;
            last = now;
        }
        return false;
    }

    // ESC backs out of whatever dialog is up; the program ends at the menu.
    static bool escape_until(TmuxSession& tmux, std::string_view text) {
        for (int i = 0; i < 40; ++i) {
            if (tmux.capture().find(text) != std::string::npos) return true;
            tmux.send_key("Escape");
            if (tmux.wait_for_text(text, 300ms)) return true;
        }
        return false;
    }

    static std::optional<int> escape_until_exit(TmuxSession& tmux) {
        for (int i = 0; i < 40; ++i) {
            if (auto status = tmux.exit_status()) return status;
            tmux.send_key("Escape");
            if (auto status = tmux.wait_for_exit(300ms)) return status;
        }
        return std::nullopt;
    }

    // The program runs under the shell that reports on it.
    static int program_pid(const TmuxSession& tmux) {
        std::ifstream children("/proc/" + std::to_string(tmux.pid()) + "/task/" +
                               std::to_string(tmux.pid()) + "/children");
        int pid = 0;
        children >> pid;
        return pid;
    }

    // Every mode the shell's line editing and ^C rely on is back on: the
    // modes are those the program found.
    void expect_terminal_usable(const TmuxSession& tmux) const {
        ASSERT_TRUE(tmux.wait_for_text("SHELL-BACK", 5s)) << tmux.capture();
        EXPECT_FALSE(modes_at("before").empty());
        EXPECT_EQ(modes_at("after"), modes_at("before"));
        EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "0");
        EXPECT_EQ(tmux.pane_format("#{cursor_flag}"), "1");
        ASSERT_TRUE(fs::exists(stty_file())) << tmux.capture();
        std::ifstream in(stty_file());
        std::stringstream modes;
        modes << in.rdbuf();
        std::vector<std::string> words;
        std::string word;
        while (modes >> word) words.push_back(word);
        for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon", "opost", "iexten"}) {
            EXPECT_TRUE(std::find(words.begin(), words.end(), mode) != words.end()) << mode;
            EXPECT_TRUE(std::find(words.begin(), words.end(), std::string("-") + mode) ==
                        words.end())
                << mode;
        }
    }

    const RunFolders folders_;
    const fs::path root_ = folders_.path();
};

TEST_F(EndToEnd, StartsWaitsForKeysAndEndsOnEscape) {
    TmuxSession tmux(wrapped_program(), options());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(wait_until_settled(tmux)) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("EXIT="), std::string::npos) << "it did not wait for a key";

    ASSERT_TRUE(escape_until(tmux, "EXIT=")) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    // The shell's screen comes back as it was: nothing of the program's
    // stays beside the prompt.
    EXPECT_EQ(screen.find(CLOSING_TEXT), std::string::npos) << screen;
    EXPECT_EQ(tmux.capture_history().find(CLOSING_TEXT), std::string::npos);
    expect_terminal_usable(tmux);
}

TEST_F(EndToEnd, TooSmallWindowShowsNoticeUntilItGrows) {
    TmuxSession tmux(bare_program(), options(60, 20));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text(TOO_SMALL_TEXT, 10s)) << tmux.capture();
    // Keys typed blind are dropped rather than answering an unseen question.
    tmux.send_key("Escape");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(tmux.exit_status().has_value()) << tmux.capture();

    ASSERT_TRUE(tmux.resize(80, 25));
    ASSERT_TRUE(tmux.wait_for_text_gone(TOO_SMALL_TEXT, 5s)) << tmux.capture();
    EXPECT_FALSE(tmux.exit_status().has_value());
    EXPECT_EQ(escape_until_exit(tmux), 0) << tmux.capture_history();
    EXPECT_EQ(tmux.capture_history().find(CLOSING_TEXT), std::string::npos);
}

TEST_F(EndToEnd, ResizeRepaintsTheScreenFromTheModel) {
    TmuxSession tmux(bare_program(), options());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(wait_until_settled(tmux)) << tmux.capture();
    const std::string before = tmux.capture(/*with_attributes=*/true);

    ASSERT_TRUE(tmux.resize(60, 20));
    ASSERT_TRUE(tmux.wait_for_text(TOO_SMALL_TEXT, 5s)) << tmux.capture();
    ASSERT_TRUE(tmux.resize(100, 30));  // larger: the screen stands in the middle
    ASSERT_TRUE(tmux.wait_for_text_gone(TOO_SMALL_TEXT, 5s)) << tmux.capture();
    ASSERT_TRUE(tmux.resize(80, 25));
    auto end = std::chrono::steady_clock::now() + 5s;
    std::string after;
    while (std::chrono::steady_clock::now() < end) {
        after = tmux.capture(/*with_attributes=*/true);
        if (after == before) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(escape_until_exit(tmux), 0) << tmux.capture_history();
    EXPECT_EQ(tmux.capture_history().find(CLOSING_TEXT), std::string::npos);
}

// Colour screens are cleared light grey on blue: CGA blue must reach the
// terminal as ANSI blue (44), not as the red (41) of the other order.
TEST_F(EndToEnd, ColourModeShowsCgaColoursInAnsiOrder) {
    TmuxSession colour(bare_program("C"), options());
    ASSERT_TRUE(colour.started());
    ASSERT_TRUE(wait_until_settled(colour)) << colour.capture();
    const std::string screen = colour.capture(/*with_attributes=*/true);
    EXPECT_NE(screen.find("[44m"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[41m"), std::string::npos) << screen;
    EXPECT_EQ(escape_until_exit(colour), 0);
}

// A window larger than the screen shows it in the middle, in a black margin,
// and the cursor of an entry field goes with it: 120 x 40 puts screen row 0,
// column 0 at window row 7, column 20.
TEST_F(EndToEnd, LargerWindowCentresTheScreenInABlackMargin) {
    // tmux's own terminal type: capture-pane leaves out the cells that an
    // xterm's erase-with-background (which tmux shows) fills, so the cells
    // are read where the program writes every one of them.
    TmuxOptions o = options(120, 40);
    o.term = "screen-256color";
    TmuxSession tmux(bare_program("C"), o);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for_text(CLOSING_TEXT, 10s)) << tmux.capture();
    ASSERT_TRUE(wait_until_settled(tmux)) << tmux.capture();
    const auto cells = tmux.capture_cells();
    ASSERT_EQ(cells.size(), 40u) << tmux.capture();
    std::string title;
    for (int c = 47; c < 72; ++c) title += cells[9][static_cast<std::size_t>(c)].glyph;
    EXPECT_EQ(title, CLOSING_TEXT);
    for (int r = 0; r < 40; ++r) {
        ASSERT_EQ(cells[static_cast<std::size_t>(r)].size(), 120u) << "row " << r;
        for (int c = 0; c < 120; ++c) {
            const bool on_screen = r >= 7 && r < 32 && c >= 20 && c < 100;
            const int background =
                cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].background;
            // The screen is cleared light grey on blue; the margin is black.
            ASSERT_EQ(background, on_screen ? 44 : 40) << r << "," << c;
        }
    }

    // Past the new-files notice to the settings dialog's path field at (11, 5).
    tmux.send_key("Space");
    ASSERT_TRUE(tmux.wait_for_text("start new files", 10s)) << tmux.capture();
    tmux.send_key("Space");
    ASSERT_TRUE(tmux.wait_for_text("M A I N   M E N U", 10s)) << tmux.capture();
    tmux.send_text("8");
    ASSERT_TRUE(tmux.wait_for_text("Configuration File Update", 10s)) << tmux.capture();
    tmux.send_keys({"Enter", "Enter"});
    ASSERT_TRUE(tmux.wait_for_text("Enter new path below.", 10s)) << tmux.capture();
    auto end = std::chrono::steady_clock::now() + 5s;
    while (tmux.pane_format("#{cursor_flag},#{cursor_y},#{cursor_x}") != "1,18,25" &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tmux.pane_format("#{cursor_flag},#{cursor_y},#{cursor_x}"), "1,18,25");
    EXPECT_EQ(escape_until_exit(tmux), 0) << tmux.capture_history();
}

class EndToEndSignal : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndSignal, RestoresTheTerminalAndDiesOfTheSignal) {
    const int sig = GetParam();
    TmuxSession tmux(wrapped_program(), options());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(wait_until_settled(tmux)) << tmux.capture();
    const int pid = program_pid(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    const std::string expected = "EXIT=" + std::to_string(128 + sig);
    ASSERT_TRUE(tmux.wait_for_text(expected, 10s)) << tmux.capture();
    expect_terminal_usable(tmux);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGUSR1,
                                           SIGUSR2, SIGPIPE, SIGALRM, SIGRTMIN),
                         [](const ::testing::TestParamInfo<int>& param) {
                             const char* name = sigabbrev_np(param.param);
                             return name ? std::string(name)
                                         : "RT" + std::to_string(param.param - SIGRTMIN);
                         });

// The state letter of a process (R, S, T, ...) from /proc.
char process_state(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// A stop under a job-control shell (its own process group, the shell's fg
// to go on): the terminal is the shell's while the program is stopped, a
// SIGCONT that comes while the shell holds it changes nothing, and fg gives
// the program its screen back as it was and its keys, Ctrl-Z among them.
// SIGTSTP is the stop of kill and of Ctrl-Z, which the program's raw
// terminal hands it as a key and which it turns into the stop itself
// (TYPED_SUSPEND); SIGTTIN and SIGTTOU stop a program as well.
constexpr int TYPED_SUSPEND = 0;
class EndToEndStop : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndStop, HandsTheTerminalBackAndFgRepaintsTheScreen) {
    const bool typed = GetParam() == TYPED_SUSPEND;
    const int sig = typed ? SIGTSTP : GetParam();
    const fs::path go = root_ / "go";
    std::vector<std::string> argv{
        "sh", "-c",
        "set -m; stty -g > \"$MODES_BEFORE\"; \"$0\" \"$@\"; echo \"STOPPED=$?\"; "
        "stty -g > \"$MODES_STOPPED\"; while [ ! -e \"$GO\" ]; do sleep 0.1; done; fg; "
        "echo \"EXIT=$?\"; stty -g > \"$MODES_AFTER\"; stty -a > \"$STTY_FILE\"; "
        "echo SHELL-BACK; sleep 60",
        TALLIVER_BINARY};
    argv.insert(argv.end(), SIX_ARGUMENTS.begin(), SIX_ARGUMENTS.end());
    TmuxOptions o = options();
    o.env.push_back({"MODES_STOPPED", modes_file("stopped").string()});
    o.env.push_back({"GO", go.string()});
    TmuxSession tmux(argv, o);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(wait_until_settled(tmux)) << tmux.capture();
    const std::string screen = tmux.capture(/*with_attributes=*/true);
    const int pid = program_pid(tmux);
    ASSERT_GT(pid, 0);

    if (typed)
        tmux.send_key("C-z");
    else
        ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(tmux.wait_for_text("STOPPED=" + std::to_string(128 + sig), 10s)) << tmux.capture();
    EXPECT_EQ(process_state(pid), 'T');
    EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.pane_format("#{cursor_flag}"), "1");
    EXPECT_FALSE(modes_at("before").empty());
    EXPECT_EQ(modes_at("stopped"), modes_at("before"));

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(process_state(pid), 'T');
    EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "0");

    std::ofstream(go).put('\n');
    auto end = std::chrono::steady_clock::now() + 10s;
    std::string after;
    while (std::chrono::steady_clock::now() < end) {
        after = tmux.capture(/*with_attributes=*/true);
        if (after == screen) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(after, screen);
    EXPECT_EQ(tmux.pane_format("#{alternate_on}"), "1");

    // The keys are the program's again: one answers "Press a key".
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("press another key to start new files", 10s)) << tmux.capture();
    EXPECT_NE(process_state(pid), 'T');
    ASSERT_TRUE(escape_until(tmux, "EXIT=0")) << tmux.capture();
    expect_terminal_usable(tmux);
}

INSTANTIATE_TEST_SUITE_P(Stops, EndToEndStop,
                         ::testing::Values(TYPED_SUSPEND, SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == TYPED_SUSPEND
                                        ? std::string("CtrlZ")
                                        : std::string(sigabbrev_np(param.param));
                         });

}  // namespace
}  // namespace talliver::test
