// The reports that list files by name: duplicates, all files by file name,
// one disk and one file. Whole reports are compared with expected text in
// tests/data/reports/: the file output line for line, and the screen row
// for row (on the first page the screen rows and the printed lines agree).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/by_name_report.h"
#include "reports/duplicates_report.h"
#include "reports/name_order.h"
#include "reports/one_disk_file_reports.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/report_catalogues.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::ScriptedConsole;

// Handed to the reports in place of today's date, so that headings compare equal on any day.
constexpr const char* DATE = "12/20/26";
using Runner = std::function<void(const Inventory&, int code, char report_dir[64], char subdirs)>;

// The four wrappers give the reports one signature, so a table row can hold any of them and the
// same helper can run it.
Runner duplicates() {
    return [](const Inventory& inv, int code, char dir[64], char subdirs) {
        duplicate_files_report(inv, code, dir, DATE, subdirs);
    };
}
Runner by_name() {
    return [](const Inventory& inv, int code, char dir[64], char subdirs) {
        report_files_by_name(inv, code, dir, DATE, subdirs);
    };
}
Runner one_disk(const char* pattern) {
    // Captures the pointer and not the text, so the pattern must outlive the Runner. The string
    // literals passed in this file do.
    return [pattern](const Inventory& inv, int code, char dir[64], char subdirs) {
        report_one_disk(inv, code, pattern, dir, DATE, subdirs);
    };
}
Runner one_file(const char* pattern) {
    return [pattern](const Inventory& inv, int code, char dir[64], char subdirs) {
        report_one_file(inv, code, pattern, dir, DATE, subdirs);
    };
}

std::string right_trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The screen as the lines of a report page: rows 0 to 23, blanks trimmed,
// trailing empty rows dropped.
std::vector<std::string> screen_lines(const ScriptedConsole& console) {
    std::vector<std::string> rows;
    // Row 24 is left out because it holds the key prompt, which is no part of the report page.
    for (int r = 0; r < 24; ++r) rows.push_back(right_trimmed(console.row(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Runs a report to the file and returns its lines.
std::vector<std::string> file_report(const Runner& run, const Inventory& inventory, char subdirs,
                                     const char* file_name) {
    ScriptedConsole console;
    // The drive must live until the lines are read, since the path to the written file comes from
    // its host directory.
    test::HostDrive drive{'R'};
    // Both input and output: the report receives the bare drive and leaves the full path there,
    // for example "R:\DUPRPT.TLV". That is why it is a writable array and not a literal.
    char dir[64] = "R:";
    console.key('x');  // the disk-ready prompt
    run(inventory, OUTPUT_FILE, dir, subdirs);
    EXPECT_EQ(std::string(dir), std::string("R:\\") + file_name);
    EXPECT_EQ(console.keys_left(), 0u);
    // The area used for messages beside the report must be blank once the report returns.
    for (int row : {16, 17, 18}) EXPECT_EQ(console.text(row, 36, 37), std::string(37, ' '));
    return test::read_crlf_lines(drive.host() / file_name);
}

// One report run: the expected text's name below reports/, the output file's name, the
// subdirectory choice ('D' with, 'N' without) and the call itself.
struct WholeReport {
    const char* expected;
    const char* file_name;
    char subdirs;
    Runner run;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WholeReport. A failing case is then named by its expected file.
void PrintTo(const WholeReport& c, std::ostream* os) {
    *os << c.expected;
}

class WholeReports : public ::testing::TestWithParam<WholeReport> {};

// Runs one report twice over the same catalogue, to the file and to the screen, and holds both
// against a single expected text. This works because the first page has the same layout in both
// outputs.
TEST_P(WholeReports, FileLinesAndScreenRowsAreTheExpectedText) {
    const WholeReport& c = GetParam();
    Inventory inventory;
    test::fill_mixed_catalogue(inventory);
    const std::vector<std::string> expected =
        test::read_expected(std::string("reports/") + c.expected);
    // Stops before an empty list could be taken for a valid expectation.
    ASSERT_FALSE(expected.empty()) << c.expected;
    EXPECT_EQ(file_report(c.run, inventory, c.subdirs, c.file_name), expected);

    ScriptedConsole console;
    console.key('x');  // the end of report
    char dir[64] = "R:";
    c.run(inventory, OUTPUT_SCREEN, dir, c.subdirs);
    EXPECT_EQ(console.keys_left(), 0u);
    std::vector<std::string> on_paper;
    // A form feed has no row on the screen, so its line is dropped. Just a line that is exactly
    // "<FF>" is skipped: a second page, whose heading follows the mark on the same line, would not
    // match, so the expected reports must fit one page.
    for (const std::string& line : expected)
        if (line != "<FF>") on_paper.push_back(right_trimmed(line));
    EXPECT_EQ(screen_lines(console), on_paper);
    EXPECT_EQ(console.attr(4, 20), scheme.normal);
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

// Disk patterns are padded to 11 characters and file patterns to 12 with the full stop in the
// ninth place, as the stored names are. A pattern of another length would not line up with them.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WholeReports,
    ::testing::Values(
        WholeReport{"duplicates_plain.txt", "DUPRPT.TLV", 'N', duplicates()},
        WholeReport{"duplicates_subdirs.txt", "DUPRPT.TLV", 'D', duplicates()},
        WholeReport{"by_name_plain.txt", "FILERPT.TLV", 'N', by_name()},
        WholeReport{"by_name_subdirs.txt", "FILERPT.TLV", 'D', by_name()},
        WholeReport{"one_disk_plain.txt", "ONEDISK.TLV", 'N', one_disk("DISK?      ")},
        WholeReport{"one_disk_subdirs.txt", "ONEDISK.TLV", 'D', one_disk("DISK?      ")},
        WholeReport{"one_disk_empty_root.txt", "ONEDISK.TLV", 'D', one_disk("DISK2      ")},
        WholeReport{"one_file_plain.txt", "ONEFILE.TLV", 'N', one_file("README  .???")},
        WholeReport{"one_file_subdirs.txt", "ONEFILE.TLV", 'D', one_file("????????.???")}));

// ---- Page breaks inside a group ---------------------------------------------

// "TALLIVER.EXE", the title with its blanks, the date, blanks, the page.
std::string heading_of_page(const char* title, const char* after_date, int page) {
    char text[96];
    // The page number is right-aligned in three columns, so page 2 adds two blanks to those in
    // after_date. The reports differ in that gap: three blanks for duplicates, four for the
    // listing by name.
    std::snprintf(text, sizeof text, "TALLIVER.EXE%s%s%s%3d", title, DATE, after_date, page);
    return text;
}
constexpr const char* DUPLICATES_TITLE = "     Duplicate Files Report      ";
constexpr const char* BY_NAME_TITLE = "       All Files by File Name     ";

TEST(DuplicatesReport, PrintedGroupBreaksOneLineEarlyAndGoesOnWithoutItsName) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 60);
    const auto lines = file_report(duplicates(), inventory, 'N', "DUPRPT.TLV");
    ASSERT_EQ(lines.size(), 71u);
    EXPECT_EQ(lines[4].substr(0, 26), "            SAME    .TXT  ");
    EXPECT_EQ(lines[5].substr(0, 26), std::string(26, ' '));
    // Only 56 lines: the last page line (60) is kept for a group's end.
    EXPECT_EQ(lines[59].substr(26, 20), "DISK056          56 ");
    EXPECT_EQ(lines[60], "<FF>" + heading_of_page(DUPLICATES_TITLE, "   ", 2));
    EXPECT_EQ(lines[64].substr(0, 46), std::string(26, ' ') + "DISK057          57 ");
    EXPECT_EQ(lines[67].substr(26, 20), "DISK060          60 ");
    EXPECT_EQ(lines[68], "");
    EXPECT_EQ(lines[69], "                     60 records found for duplicates check");
    EXPECT_EQ(lines[70], "<FF>");
}

TEST(DuplicatesReport, GroupEndingAtTheFootOfAPrintedPageLeavesAPageForTheTotals) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 57);
    const auto lines = file_report(duplicates(), inventory, 'N', "DUPRPT.TLV");
    ASSERT_EQ(lines.size(), 68u);
    EXPECT_EQ(lines[60].substr(26, 20), "DISK057          57 ");  // line 60 of the page
    EXPECT_EQ(lines[61], "");
    EXPECT_EQ(lines[62], "<FF>" + heading_of_page(DUPLICATES_TITLE, "   ", 2));
    EXPECT_EQ(lines[63], "");
    EXPECT_EQ(lines[64], "                File      Disk Volume   Size     Date     Time   At");
    EXPECT_EQ(lines[66], "                     57 records found for duplicates check");
    EXPECT_EQ(lines[67], "<FF>");
}

// The screen keeps the same reserve as the printed page: rows 4 to 20 take 17 of the 20 copies and
// row 21 stays blank because the group goes on. Copies 18 to 20 come on rows 4 to 6 of the next
// page, then a blank row and the totals on row 8.
TEST(DuplicatesReport, ScreenGroupGoesOnAtRow4OfTheNextPage) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 20);
    char dir[64] = "R:";
    {
        ScriptedConsole console;
        // Cancelling at the prompt leaves the first page on the screen, where it can be examined.
        // The second run below passes the prompt to reach page 2.
        console.key(KEY_ESC_CODE);  // at the first page prompt
        duplicate_files_report(inventory, OUTPUT_SCREEN, dir, DATE, 'N');
        EXPECT_EQ(console.text(4, 12, 14), "SAME    .TXT  ");
        EXPECT_EQ(console.text(20, 12, 24), "              DISK017   ");
        EXPECT_EQ(console.text(21, 0, 80), std::string(80, ' '));
        EXPECT_EQ(console.text(24, 16, 48), "Press a key when ready to proceed, ESC to cancel");
    }
    ScriptedConsole console;
    // One key for the page prompt and one for the end of the report.
    console.keys({'x', 'x'});
    duplicate_files_report(inventory, OUTPUT_SCREEN, dir, DATE, 'N');
    EXPECT_EQ(right_trimmed(console.row(0)), heading_of_page(DUPLICATES_TITLE, "   ", 2));
    EXPECT_EQ(console.text(4, 12, 24), "              DISK018   ");
    EXPECT_EQ(console.text(6, 12, 24), "              DISK020   ");
    EXPECT_EQ(right_trimmed(console.row(7)), "");
    EXPECT_EQ(right_trimmed(console.row(8)),
              "                     20 records found for duplicates check");
}

// Eighteen copies fill rows 4 to 21 exactly, the last row being open to the copy that ends the
// group. The totals then need a page of their own and stand on its row 4, hence five rows in all.
TEST(DuplicatesReport, GroupEndingOnRow21LeavesAScreenPageForTheTotals) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 18);
    char dir[64] = "R:";
    {
        ScriptedConsole console;
        console.key(KEY_ESC_CODE);
        duplicate_files_report(inventory, OUTPUT_SCREEN, dir, DATE, 'N');
        EXPECT_EQ(console.text(21, 12, 24), "              DISK018   ");
    }
    ScriptedConsole console;
    console.keys({'x', 'x'});
    duplicate_files_report(inventory, OUTPUT_SCREEN, dir, DATE, 'N');
    const auto rows = screen_lines(console);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], heading_of_page(DUPLICATES_TITLE, "   ", 2));
    EXPECT_EQ(rows[4], "                     18 records found for duplicates check");
}

TEST(NameReports, ListingsWithoutAPageShowTheirTotalsAboveTheKeyPrompt) {
    struct Case {
        Runner run;
        int files;  // 0: a catalogue of one empty directory
        std::string totals;
    };
    const Case cases[] = {
        {duplicates(), 0, "                     0 records found for duplicates check"},
        {duplicates(), 1, "                     0 records found for duplicates check"},
        {by_name(), 0, "             * = duplicate files                0 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        Inventory inventory;
        DiskEntry* dir = test::add_dir(inventory, "ONLY");
        if (c.files) test::add_file(inventory, dir, "ALONE       ");
        ASSERT_TRUE(build_name_order(inventory));
        ScriptedConsole console;
        console.key('x');
        char report_dir[64] = "R:";
        c.run(inventory, OUTPUT_SCREEN, report_dir, 'N');
        const auto rows = screen_lines(console);
        ASSERT_EQ(rows.size(), 24u);
        EXPECT_EQ(rows[0], "");
        EXPECT_EQ(rows[23], c.totals);
    }
}

TEST(ByNameReport, ASingleFileIsNotMarked) {
    Inventory inventory;
    test::add_file(inventory, test::add_dir(inventory, "ONLY"), "ALONE       ", 7);
    ASSERT_TRUE(build_name_order(inventory));
    const auto lines = file_report(by_name(), inventory, 'N', "FILERPT.TLV");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "             ALONE         ONLY              7   3/05/89  12:00a  32");
    EXPECT_EQ(lines[6], "             * = duplicate files                1 files");
}

// Nineteen equal names and one ZZZ make 20 files. Rows 4 to 21 take 18, so DISK019 opens page 2
// and must keep its "*" although its equals are on the page before. ZZZ has no equal and stays
// unmarked. This listing uses row 21 in the middle of a group, unlike the duplicates report.
TEST(ByNameReport, MarkersHoldOnBothSidesOfAScreenPageBreak) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 19);
    char dir[64] = "R:";
    {
        ScriptedConsole console;
        console.key(KEY_ESC_CODE);
        report_files_by_name(inventory, OUTPUT_SCREEN, dir, DATE, 'D');
        EXPECT_EQ(console.text(4, 0, 14), "*SAME    .TXT ");
        EXPECT_EQ(console.text(21, 0, 21), "*SAME    .TXT DISK018");
    }
    ScriptedConsole console;
    console.keys({'x', 'x'});
    report_files_by_name(inventory, OUTPUT_SCREEN, dir, DATE, 'D');
    EXPECT_EQ(right_trimmed(console.row(0)), heading_of_page(BY_NAME_TITLE, "    ", 2));
    EXPECT_EQ(console.text(4, 0, 21), "*SAME    .TXT DISK019");
    EXPECT_EQ(console.text(5, 0, 21), " ZZZ          DISK019");
    EXPECT_EQ(right_trimmed(console.row(7)),
              "             * = duplicate files                20 files");
}

// The duplicates report polls the keyboard once per pass, not once per line:
// a stop is seen before the first group is written.
TEST(DuplicatesReport, StoppingThePrintoutEndsWithAFormFeedAndNoTotals) {
    Inventory inventory;
    test::fill_mixed_catalogue(inventory);
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    const std::filesystem::path printer = drive.host() / "printer.out";
    // Sends printer output to a file on the test's drive. The variable belongs to the whole
    // process, so it is removed after the run to keep it from reaching later tests.
    setenv("TALLIVER_PRINTER", printer.c_str(), 1);
    console.keys({'x', KEY_ESC_CODE, 'y'});  // printer ready; stop; yes
    char dir[64] = "R:";
    duplicate_files_report(inventory, OUTPUT_PRINTER, dir, DATE, 'N');
    unsetenv("TALLIVER_PRINTER");
    const auto lines = test::read_crlf_lines(printer);
    // Four heading lines and the form feed: the stop came before a file line, and the totals are
    // left out.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], heading_of_page(DUPLICATES_TITLE, "   ", 1));
    EXPECT_EQ(lines[4], "<FF>");
    EXPECT_EQ(console.text(17, 36, 37), std::string(37, ' '));
    EXPECT_EQ(console.keys_left(), 0u);
}

}  // namespace
}  // namespace talliver
