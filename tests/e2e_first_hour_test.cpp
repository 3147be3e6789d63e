// What a new user meets in the first hour, in a real terminal: the file
// reports of a directory drive with sizes of ten digits keep every line
// within the 80 columns (the attribute column in sight), and a report
// written to a file says where the host keeps it until the next choice.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

class FirstHour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        // Two folders with a file of the same name: one the largest size the
        // catalogue keeps, the other 10,000,000 bytes; both sparse.
        for (const auto& [folder, size] :
             {std::pair{"ISO-ONE", 3'000'000'000LL}, std::pair{"ISO-TWO", 10'000'000LL}}) {
            fs::create_directories(disk / folder);
            std::ofstream(disk / folder / "DVD.ISO");
            fs::resize_file(disk / folder / "DVD.ISO", static_cast<std::uintmax_t>(size));
        }
    }
    // Monochrome, labels never written, drive A, the catalogue in C:\INV,
    // no information screens, reports with subdirectory names (the widest).
    std::vector<std::string> argv() const {
        return {TALLIVER_BINARY, "B", "N", "A", "C:\\INV", "N", "D"};
    }

    const RunFolders folders;
    const fs::path disk = fs::path(folders.path()) / "disk";
};

TEST_F(FirstHour, TenDigitSizesFitEveryReportAndAReportFileSaysWhereItWent) {
    TmuxSession tmux(argv(), folders.options({{"TALLIVER_DRIVE_A", disk.string()}}));
    ASSERT_TRUE(start_new_files(tmux));
    ASSERT_TRUE(take_unlabelled_disk(tmux, "SHELF", "two DVD images"));

    struct Report {
        std::vector<std::string_view> keys;  // up to the screen's last page
        const char* title;
        // The two sizes as shown: the exact count where the line then fits
        // in 80 columns, else in K or M.
        std::array<const char*, 2> sizes;
    };
    // The lines of 78 and 79 columns have room for 10,000,000 and for
    // 2,147,483,647 in K; the by-name line is 80 columns already.
    constexpr std::array<const char*, 2> IN_ROOM_LEFT = {"2097152K", "10000000"};
    const std::vector<Report> reports = {
        {{"1", "1", "s"}, "All Files by Disk", IN_ROOM_LEFT},
        {{"1", "2", "s"}, "All Files by Disk/Subdirectory", {"2147483647", "10000000"}},
        // The sort first, then the screen.
        {{"2", "s", "s"}, "Duplicate Files Report", IN_ROOM_LEFT},
        {{"3", "s"}, "All Files by File Name", {"2048M", "9766K"}},
        {{"4", "S", "H", "E", "L", "F", "Enter", "s"}, "Selected Disk", IN_ROOM_LEFT},
        // The file pattern ends by itself at its 12th place.
        {{"5", "D", "V", "D", ".", "I", "S", "O", "s"}, "Selected File", IN_ROOM_LEFT},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.title);
        for (std::string_view key : r.keys) {
            tmux.send_key(key);
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(tmux.wait_for_text(r.title, 10s)) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for_text("Press a key when ready to proceed", 10s)) << tmux.capture();
        int file_rows = 0;
        for (const std::string& row : rows_of(tmux.capture())) {
            // The sizes as expected, and the whole line on the screen: the
            // attribute (32) at its end.
            if (row.find(std::string(" ") + r.sizes[0] + " ") == std::string::npos &&
                row.find(std::string(" ") + r.sizes[1] + " ") == std::string::npos)
                continue;
            ++file_rows;
            EXPECT_TRUE(row.ends_with(" 32")) << row;
        }
        EXPECT_EQ(file_rows, 2) << tmux.capture();
        tmux.send_key("x");
        ASSERT_TRUE(tmux.wait_for_text("M A I N   M E N U", 10s)) << tmux.capture();
    }

    // By file name into its file: the row below the menu says where it went.
    tmux.send_keys({"3", "a"});
    ASSERT_TRUE(tmux.wait_for_text("Press a key when disk drive is ready!", 10s)) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("Written to ", 10s)) << tmux.capture();
    const std::vector<std::string> rows = rows_of(tmux.capture());
    ASSERT_GT(rows.size(), 22u);
    EXPECT_TRUE(rows[22].starts_with("  Written to /")) << rows[22];
    EXPECT_TRUE(rows[22].ends_with("/INV/FILERPT.TLV")) << rows[22];
    EXPECT_TRUE(fs::exists(fs::path(folders.work()) / "INV" / "FILERPT.TLV"));
    std::ifstream report(fs::path(folders.work()) / "INV" / "FILERPT.TLV");
    for (std::string line; std::getline(report, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
    }
    // The next choice takes the notice away.
    tmux.send_key("8");
    ASSERT_TRUE(tmux.wait_for_text_gone("Written to ", 10s)) << tmux.capture();
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text_gone("Configuration File Update", 10s)) << tmux.capture();
}

}  // namespace
}  // namespace talliver::test
