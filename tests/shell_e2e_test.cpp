// The start-up as a user meets it, in a real terminal: the date asked for on
// a clock that shows 1980, and a first run from an empty folder that answers
// every question and, started again, asks nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;
using namespace std::chrono_literals;

constexpr auto WAIT = 10s;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string name = (fs::temp_directory_path() / "talliver-shell-XXXXXX").string();
        if (mkdtemp(name.data())) path = name;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

test::TmuxOptions options_for(const TempDir& dir) {
    test::TmuxOptions options;
    options.working_dir = dir.path.string();
    options.env = {{"HOME", dir.path.string()},
                   {"XDG_CONFIG_HOME", (dir.path / "config").string()},
                   {"TALLIVER_DRIVE_A", (dir.path / "floppy").string()}};
    return options;
}

// Waits until the screen shows want, answering on the way the notice that no
// catalogue exists yet (a first run has none). False when the time is up.
bool reach_past_new_files(TmuxSession& tmux, std::string_view want) {
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (std::chrono::steady_clock::now() < end) {
        const std::string screen = tmux.capture();
        if (screen.find(want) != std::string::npos) return true;
        if (screen.find("start new files") != std::string::npos) {
            tmux.send_key("Space");
            if (!tmux.wait_for_text_gone("start new files", WAIT)) return false;
            continue;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool pass_title(TmuxSession& tmux) {
    if (!tmux.wait_for_text("TALLIVER.EXE Version 2.10", WAIT)) return false;
    tmux.send_key("Space");
    return tmux.wait_for_text_gone("TALLIVER.EXE Version 2.10", WAIT);
}

std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShellEndToEnd, A1980ClockAsksForTheDateAndTheMenuShowsIt) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::string faketime = find_on_path("faketime");
    if (faketime.empty()) GTEST_SKIP() << "faketime is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "floppy");

    TmuxSession tmux(
        {faketime, "1980-01-01 10:00:00", TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"},
        options_for(dir));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(pass_title(tmux)) << tmux.capture();
    ASSERT_TRUE(
        reach_past_new_files(tmux, "Your system date is 1/1/1980, please enter the current date:"))
        << tmux.capture();
    tmux.send_text("3"); // refused: no month begins with 3
    tmux.send_text("093089");
    ASSERT_TRUE(tmux.wait_for_text("M A I N   M E N U", WAIT)) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("TALLIVER.EXE 2.10         M A I N   M E N U"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("09/30/89"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("please enter the current date"), std::string::npos) << screen;

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_exit(WAIT).has_value()) << tmux.capture();
}

TEST(ShellEndToEnd, FirstRunAsksEverythingOnceAndTheNextRunNothing) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "floppy");
    std::ofstream(dir.path / "floppy" / "README.TXT") << "a small disk\r\n";

    {
        TmuxSession tmux({TALLIVER_BINARY}, options_for(dir));
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("TALLIVER.EXE Version 2.10", WAIT)) << tmux.capture();
        tmux.send_key("Space");
        ASSERT_TRUE(tmux.wait_for_text("Are you using a color monitor, Y or N?", WAIT))
            << tmux.capture();
        tmux.send_text("y");
        ASSERT_TRUE(tmux.wait_for_text("Do you want to see the information screens, Y/N?", WAIT))
            << tmux.capture();
        tmux.send_text("n");
        ASSERT_TRUE(tmux.wait_for_text("Enter the path for storing the inventory files", WAIT))
            << tmux.capture();
        tmux.send_text("c:\\");
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Enter the disk drive for taking inventory", WAIT))
            << tmux.capture();
        tmux.send_text("g"); // refused: the first run offers A to F
        tmux.send_text("a");
        ASSERT_TRUE(tmux.wait_for_text("change volume labels turned on, Y or N?", WAIT))
            << tmux.capture();
        tmux.send_text("n");
        ASSERT_TRUE(reach_past_new_files(tmux, "M A I N   M E N U")) << tmux.capture();
        EXPECT_NE(tmux.capture().find("Take Inventory on A:"), std::string::npos);
        tmux.send_text("9");
        ASSERT_TRUE(tmux.wait_for_exit(WAIT).has_value()) << tmux.capture();
    }

    std::array<unsigned char, 71> want{};
    want[0] = 'C';
    want[1] = 'N';
    want[2] = 'A';
    want[3] = 'C';
    want[4] = ':';
    want[5] = '\\';
    want[68] = 'N';
    const std::vector<unsigned char> stored = file_bytes(dir.path / "CONFIG.TLV");
    EXPECT_EQ(stored, std::vector<unsigned char>(want.begin(), want.end()));

    TmuxSession again({TALLIVER_BINARY}, options_for(dir));
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(pass_title(again)) << again.capture();
    // Nothing is asked: the next screen after the title is the menu.
    ASSERT_TRUE(reach_past_new_files(again, "M A I N   M E N U")) << again.capture();
    again.send_key("Escape");
    ASSERT_TRUE(again.wait_for_exit(WAIT).has_value()) << again.capture();
}

}  // namespace
}  // namespace talliver
