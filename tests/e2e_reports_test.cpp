// Whole runs in a real terminal past the taking of a disk: a floppy image
// taken by its label, reports to their files and to the printer, the export
// and the save on leaving, and a second run that finds the catalogue again
// and reports from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/fat_image.h"
#include "tests/support/report_files.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

// The lines of a report or export file, each of which must end in CR LF.
std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size()) lines.push_back(bytes.substr(start));  // the form feed
    return lines;
}

class EndToEndReports : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        write_floppy_image(
            (root / "disk.img").string(), "WORKDISK",
            {{"README  TXT", 0x21, {}},
             {"DOCS       ", 0x10, {{"LETTER  DOC", 0x20, {}}, {"README  TXT", 0x20, {}}}},
             {"EMPTY      ", 0x10, {}}});
    }
    TmuxOptions options(const std::string& printer) const {
        return folders.options(
            {{"TALLIVER_DRIVE_A", (root / "disk.img").string()}, {"TALLIVER_PRINTER", printer}});
    }
    // Monochrome, labels never written, drive A, the catalogue in C:\INV (a
    // folder that does not exist yet), no information screens, reports with
    // subdirectory names.
    std::vector<std::string> argv() const {
        return {TALLIVER_BINARY, "B", "N", "A", "C:\\INV", "N", "D"};
    }

    const RunFolders folders;
    const fs::path root = folders.path();
};

TEST_F(EndToEndReports, ReportsExportAndSaveThenTheNextRunFindsTheDisk) {
    const fs::path inv = root / "work" / "INV";
    const fs::path printer = root / "printer.txt";
    {
        TmuxSession tmux(argv(), options(printer.string()));
        ASSERT_TRUE(start_new_files(tmux));

        // The label names the disk without a question (labels are never written).
        tmux.send_key("6");
        ASSERT_TRUE(tmux.wait_for_text("Place the disk to be inventoried", 10s)) << tmux.capture();
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Enter Disk Description", 10s)) << tmux.capture();
        EXPECT_NE(tmux.capture().find("Disk:  WORKDISK"), std::string::npos) << tmux.capture();
        ASSERT_TRUE(describe_disk(tmux, "Work files"));
        ASSERT_TRUE(no_other_disk(tmux));
        EXPECT_EQ(tmux.capture().find("Free RAM"), std::string::npos) << tmux.capture();

        // By disk and subdirectory into its file, in a folder made for it.
        tmux.send_keys({"1", "2", "a"});
        ASSERT_TRUE(tmux.wait_for_text("Press a key when disk drive is ready!", 10s))
            << tmux.capture();
        tmux.send_key("x");
        ASSERT_TRUE(wait_for_file_end(inv / "SUBRPT.TLV", "files\r\n\f")) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for_text_gone("Writing file to disk", 10s)) << tmux.capture();

        // Duplicate files to the printer, after the sort.
        tmux.send_key("2");
        ASSERT_TRUE(tmux.wait_for_text("Sort, continue with report", 10s)) << tmux.capture();
        tmux.send_key("s");
        ASSERT_TRUE(tmux.wait_for_text("Pick Output Choice !", 10s)) << tmux.capture();
        tmux.send_key("p");
        ASSERT_TRUE(tmux.wait_for_text("Press a key when printer is ready!", 10s))
            << tmux.capture();
        tmux.send_key("x");
        ASSERT_TRUE(wait_for_file_end(printer, "duplicates check\r\n\f")) << tmux.capture();
        ASSERT_TRUE(tmux.wait_for_text_gone("report is printing", 10s)) << tmux.capture();
        EXPECT_EQ(tmux.capture().find("Report not complete!"), std::string::npos) << tmux.capture();

        // Leaving: the export of disk names and dates only, then the save.
        tmux.send_key("9");
        ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", 10s)) << tmux.capture();
        tmux.send_key("y");
        ASSERT_TRUE(tmux.wait_for_text("Use ESC key when done changing choices.", 10s));
        tmux.send_keys({"Enter", "Enter", "n", "n", "n", "n", "n", "n", "n", "n", "n", "n"});
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("Press a key when drive is ready.", 10s)) << tmux.capture();
        tmux.send_key("x");
        ASSERT_TRUE(tmux.wait_for_text("Save new or updated inventory files, Y/N", 10s))
            << tmux.capture();
        tmux.send_key("y");
        auto status = tmux.wait_for_exit(20s);
        ASSERT_TRUE(status.has_value()) << tmux.capture();
        EXPECT_EQ(*status, 0);
    }

    const auto subrpt = crlf_lines(read_bytes(inv / "SUBRPT.TLV"));
    ASSERT_GE(subrpt.size(), 12u);
    EXPECT_TRUE(subrpt[0].starts_with("TALLIVER.EXE     All Files by Disk/Subdirectory    "));
    EXPECT_EQ(subrpt[5], "WORKDISK      Root Directory");
    EXPECT_TRUE(subrpt[6].starts_with("                      README  .TXT       0  ")) << subrpt[6];
    EXPECT_TRUE(subrpt[6].ends_with("  33")) << subrpt[6];
    EXPECT_EQ(subrpt[7], "");
    EXPECT_EQ(subrpt[8], "WORKDISK      DOCS");
    EXPECT_EQ(subrpt[subrpt.size() - 2],
              "                     1 disk(s)     2 directories         3 files");
    EXPECT_EQ(subrpt.back(), "\f");

    const auto printed = crlf_lines(read_bytes(printer));
    ASSERT_GE(printed.size(), 8u);
    EXPECT_TRUE(printed[0].starts_with("TALLIVER.EXE     Duplicate Files Report      "));
    EXPECT_TRUE(printed[4].starts_with("README  .TXT WORKDISK    " + std::string(27, ' ')))
        << printed[4];
    EXPECT_TRUE(printed[5].starts_with("             WORKDISK    DOCS  ")) << printed[5];
    EXPECT_EQ(printed[6], "");
    EXPECT_EQ(printed[7], "                     2 records found for duplicates check");
    EXPECT_EQ(printed.back(), "\f");

    // Directory lines for the two directories that hold files.
    const auto exported = crlf_lines(read_bytes(inv / "ASCIIFIL.TLV"));
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_TRUE(exported[0].starts_with("WORKDISK   ,")) << exported[0];
    EXPECT_EQ(exported[0], exported[1]);
    EXPECT_EQ(fs::file_size(inv / "DISK-INV.TLV"), 3u * 124);
    EXPECT_EQ(fs::file_size(inv / "FILE-INV.TLV"), 3u * 37);

    // The next run loads the disk; its report to a printer command that
    // fails says so instead of passing for printed.
    TmuxSession tmux(argv(), options("|exit 3"));
    ASSERT_TRUE(past_title(tmux));
    ASSERT_TRUE(tmux.wait_for_text("Take Inventory on A:", 10s)) << tmux.capture();
    tmux.send_key("4");
    ASSERT_TRUE(tmux.wait_for_text("Enter Disk Name", 10s)) << tmux.capture();
    tmux.send_text("workdisk");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Pick Output Choice !", 10s)) << tmux.capture();
    tmux.send_key("s");
    ASSERT_TRUE(tmux.wait_for_text("3 files found for disk \"WORKDISK   \"", 10s))
        << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("Take Inventory on A:", 10s)) << tmux.capture();
    tmux.send_keys({"1", "3", "p"});
    ASSERT_TRUE(tmux.wait_for_text("Press a key when printer is ready!", 10s)) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text("Report not complete!  Press a key to continue", 10s))
        << tmux.capture();
    EXPECT_NE(tmux.capture().find("Device error Write fault"), std::string::npos) << tmux.capture();
    tmux.send_key("x");
    ASSERT_TRUE(tmux.wait_for_text_gone("Report not complete!", 10s)) << tmux.capture();
    // Nothing changed: leaving asks for the export only.
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", 10s)) << tmux.capture();
    tmux.send_key("n");
    auto status = tmux.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << tmux.capture();
    EXPECT_EQ(*status, 0);
}

// ESC typed while a printer command does not take the report for a moment
// waits in the input; once the printer takes it again the printout must stop
// at the question, not run on and leave the ESC to the main menu (which
// would start to quit).
TEST_F(EndToEndReports, EscWhileThePrinterStallsAsksToStopPrinting) {
    const fs::path disk = root / "big";
    fs::create_directories(disk);
    // About 200 KB of report: the printer stalls with much of it still to go.
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        const int fd = ::open((disk / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const fs::path printed = root / "printed.txt";
    TmuxOptions o = options("|sleep 1; cat >" + printed.string());
    for (auto& [name, value] : o.env)
        if (name == "TALLIVER_DRIVE_A") value = disk.string();
    TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"}, o);
    ASSERT_TRUE(start_new_files(tmux));
    ASSERT_TRUE(take_unlabelled_disk(tmux, "BIG", ""));

    tmux.send_keys({"1", "1", "p"});
    ASSERT_TRUE(tmux.wait_for_text("Press a key when printer is ready!", 10s)) << tmux.capture();
    tmux.send_key("x");
    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("Stop printing, Y or N?", 10s)) << tmux.capture();
    tmux.send_key("y");
    ASSERT_TRUE(tmux.wait_for_text_gone("Stop printing, Y or N?", 10s)) << tmux.capture();
    ASSERT_TRUE(wait_for_file_end(printed, "\r\n\f")) << tmux.capture();
    EXPECT_EQ(read_bytes(printed).find("3000 files"), std::string::npos);  // no totals
    EXPECT_NE(tmux.capture().find("Take Inventory on A:"), std::string::npos) << tmux.capture();
    EXPECT_EQ(tmux.capture().find("into another program"), std::string::npos) << tmux.capture();

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", 10s)) << tmux.capture();
    tmux.send_key("n");
    ASSERT_TRUE(tmux.wait_for_text("Save new or updated inventory files, Y/N", 10s))
        << tmux.capture();
    tmux.send_key("n");
    auto status = tmux.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << tmux.capture();
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace talliver::test
