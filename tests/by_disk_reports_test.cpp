#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/by_disk_reports.h"
#include "reports/report_output.h"
#include "shell/critical_error.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::add_dir;
using test::add_file;
using test::add_files;
using test::ScriptedConsole;
using test::ScriptExhausted;

// Passed to each report run as its date. The expected headings below spell it out as literal text,
// so a new value here means changing them too.
constexpr const char* DATE = "01/02/03";

// ---- Submenu ------------------------------------------------------------------

TEST(ByDiskMenu, KeysGiveTheReportKind) {
    // One key script for the menu, with the kind it must return and the number of bells it must
    // ring. A want of 0 stands for leaving with ESC.
    struct Case {
        std::initializer_list<int> keys;
        int want;
        int bells;
    };
    const Case cases[] = {
        {{KEY_ENTER_CODE}, REPORT_ALL_BY_DISK, 0},
        {{'2'}, REPORT_BY_SUBDIR, 0},
        {{'3'}, REPORT_SUMMARY, 0},
        {{KEY_DOWN, '1'}, REPORT_ALL_BY_DISK, 0},
        {{KEY_UP, KEY_ENTER_CODE}, REPORT_SUMMARY, 0},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER_CODE}, REPORT_BY_SUBDIR, 0},
        {{'4', 'a', KEY_ESC_CODE}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        // A new console for each case, so that bells and unread keys from one script cannot count
        // in the next.
        ScriptedConsole console;
        console.keys(c.keys);
        EXPECT_EQ(pick_by_disk_report(), c.want);
        EXPECT_EQ(console.bells(), c.bells);
        EXPECT_EQ(console.keys_left(), 0u);
        // The menu must blank its three lines before it returns. 23 columns is the width of the
        // longest one, "<2> All Files by SubDir".
        for (int row : {6, 9, 12}) EXPECT_EQ(console.text(row, 46, 23), std::string(23, ' '));
    }
}

TEST(ByDiskMenu, UpFromTheFirstLineHighlightsTheThird) {
    // The script holds no choosing key, so the menu redraws after the arrow, asks for another key
    // and throws. That leaves its lines on the screen to be read, where a normal return would have
    // blanked them.
    ScriptedConsole console;
    console.key(KEY_UP);
    EXPECT_THROW(pick_by_disk_report(), ScriptExhausted);
    EXPECT_EQ(console.text(6, 46, 21), "<1> All Files by Disk");
    EXPECT_EQ(console.attr(6, 46), scheme.normal);
    EXPECT_EQ(console.text(9, 46, 23), "<2> All Files by SubDir");
    EXPECT_EQ(console.attr(9, 46), scheme.normal);
    EXPECT_EQ(console.text(12, 46, 16), "<3> Disk Summary");
    EXPECT_EQ(console.attr(12, 46), scheme.selected);
}

// ---- Catalogues ---------------------------------------------------------------

// Empty roots, nested and long subdirectories, a disk name in another case,
// directories without files.
void build_mixed(Inventory& inv) {
    // A subdirectory of " " stands for the root directory of the disk. The number is the free
    // bytes that the summary shows.
    add_dir(inv, "ALPHA", " ", 512, "Empty root");
    DiskEntry* docs = add_dir(inv, "ALPHA", "DOCS", 512, "Empty root");
    add_file(inv, docs, "LETTER  .TXT", 1200);
    add_file(inv, docs, "NOTES   .DOC", 33, " 1/31/99", " 9:05p", 33);
    add_file(inv, add_dir(inv, "ALPHA", "DOCS\\OLD", 512, "Empty root"), "README      ", 0);
    // The largest 32-bit unsigned value. Its ten digits fill the Free Bytes column of the summary
    // completely, and it would turn negative if it were handled as a signed 32-bit number.
    DiskEntry* beta = add_dir(inv, "BETA", " ", 4294967295u, "System disk");
    add_file(inv, beta, "AUTOEXEC.BAT", 512);
    add_file(inv, beta, "COMMAND .COM", 47845, "12/24/91", " 5:00a", 33);
    add_file(inv, beta, "CONFIG  .SYS", 128, " 3/05/89", "12:00a", 39);
    add_dir(inv, "BETA", "EMPTY", 4294967295u, "System disk");
    add_file(inv, add_dir(inv, "beta", "LOWER", 4294967295u, "System disk"), "X       .   ", 1);
    // The largest signed 32-bit value. It has ten digits where the Size column is ruled with seven
    // dashes, so the expected files also fix how an overlong size is laid out.
    add_file(inv, add_dir(inv, "GAMMA", " ", 7, ""), "ONE     .DAT", 2147483647);
    add_file(inv, add_dir(inv, "GAMMA", "A_VERY_LONG_DIRECTORY_NAME\\SUB", 7, ""), "DEEP    .TXT",
             5);
}

// disks disks of files files each, in their roots.
void build_even(Inventory& inv, int disks, int files) {
    // File numbers start again at 1 on each disk, so DISK2 also begins with FILE0001.TXT. Tests
    // that look for a file name rely on this.
    for (int i = 1; i <= disks; ++i) {
        const std::string name = "DISK" + std::to_string(i);
        const std::string description = "Disk " + std::to_string(i);
        add_files(inv, add_dir(inv, name.c_str(), " ", 1000, description.c_str()), files);
    }
}

// ---- Whole report files -------------------------------------------------------

class ByDiskFile : public ::testing::Test {
protected:
    // Runs the report to its file ('a' at the output choice, a key at the
    // disk-ready prompt) and returns the file's lines.
    std::vector<std::string> run(const Inventory& inv, int kind, char subdir_names,
                                 const char* file_name) {
        // The run extends this buffer in place to the full path of the report, as the check below
        // shows. It must be set back to the bare drive before each run, or the next report would
        // start from the previous file's path.
        std::strcpy(report_dir, "R:");
        console.keys({'a', 'x'});
        int code = 0;
        run_by_disk_report(inv, code, report_dir, kind, DATE, subdir_names);
        EXPECT_EQ(code, OUTPUT_FILE);
        EXPECT_EQ(std::string(report_dir), std::string("R:") + file_name);
        EXPECT_EQ(console.keys_left(), 0u);
        // The + 1 skips the leading backslash, leaving a relative name such as DISKRPT.TLV that
        // can be joined to the host directory behind R:.
        return test::read_crlf_lines(drive.host() / (file_name + 1));
    }
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    // Written by the report as well as read, so it needs room for the drive, the file name and the
    // terminator: R:\DISKRPT.TLV takes 15 bytes.
    char report_dir[64] = {};
};

TEST_F(ByDiskFile, MatchTheirExpectedText) {
    Inventory mixed;
    build_mixed(mixed);
    Inventory big;
    // 75 file lines and 2 separators make 77 body lines, more than the 57 that fit on a printed
    // page, so the report must break once.
    build_even(big, 3, 25);
    Inventory many;
    add_files(many, add_dir(many, "MANY", " ", 99, "Many dirs"), 1);
    // With the root this gives MANY 60 directories, enough to carry one disk over a page end in
    // the summary. The remainder gives them 1, 2, 0, 1, 2, 0 files and so on, so directories
    // without files are mixed in.
    for (int i = 1; i < 60; ++i) {
        char subdir[8];
        std::snprintf(subdir, sizeof subdir, "DIR%02d", i);
        add_files(many, add_dir(many, "MANY", subdir, 99, "Many dirs"), i % 3);
    }
    add_files(many, add_dir(many, "NEXT", " ", 5, "Next"), 2);
    Inventory pages;
    add_files(pages, add_dir(pages, "ONE", " ", 0, ""), 70);
    // The last argument is the number of the first new file: SUB continues with FILE0071 after the
    // 70 files of the root. Without it the numbering starts at 1, as for TWO below.
    add_files(pages, add_dir(pages, "ONE", "SUB", 0, ""), 60, 71);
    add_files(pages, add_dir(pages, "TWO", " ", 0, ""), 3);
    // DISK1's last file on line 60; the separator after it stays on that page.
    Inventory edge;
    // The page top takes indexes 0 to 3 and the body 4 to 60, so 57 files fill the body exactly.
    // One file more or less would no longer test the separator at the page end.
    add_files(edge, add_dir(edge, "DISK1", " ", 0, ""), 57);
    add_files(edge, add_dir(edge, "DISK2", " ", 0, ""), 2);
    // ONE's root fills page 1; SUB opens page 2.
    Inventory dir_at_top;
    add_files(dir_at_top, add_dir(dir_at_top, "ONE", " ", 0, ""), 55);
    add_files(dir_at_top, add_dir(dir_at_top, "ONE", "SUB", 0, ""), 3, 56);
    add_files(dir_at_top, add_dir(dir_at_top, "TWO", " ", 0, ""), 2);
    Inventory no_files;
    add_dir(no_files, "EMPTY", " ", 0, "");
    add_dir(no_files, "EMPTY", "SUB", 0, "");

    // Holds its catalogue by reference, so the catalogues above must be declared before the table
    // and outlive it.
    struct Case {
        const Inventory& inv;
        int kind;
        char subdir_names;
        const char* file_name;
        const char* expected;
    };
    // The subdirectory letter changes the layout only for all files by disk; the other kinds are
    // run with either letter. The 'x' case checks that a letter other than 'D' or 'N' gives the
    // plain layout.
    const Case cases[] = {
        {mixed, REPORT_ALL_BY_DISK, 'N', "\\DISKRPT.TLV", "reports/diskrpt_mixed_plain.txt"},
        {mixed, REPORT_ALL_BY_DISK, 'D', "\\DISKRPT.TLV", "reports/diskrpt_mixed_subdirs.txt"},
        {mixed, REPORT_BY_SUBDIR, 'D', "\\SUBRPT.TLV", "reports/subrpt_mixed.txt"},
        {mixed, REPORT_SUMMARY, 'D', "\\SUMRPT.TLV", "reports/sumrpt_mixed.txt"},
        {big, REPORT_ALL_BY_DISK, 'x', "\\DISKRPT.TLV", "reports/diskrpt_big_plain.txt"},
        {many, REPORT_SUMMARY, 'N', "\\SUMRPT.TLV", "reports/sumrpt_many.txt"},
        {pages, REPORT_BY_SUBDIR, 'N', "\\SUBRPT.TLV", "reports/subrpt_pages.txt"},
        {edge, REPORT_ALL_BY_DISK, 'N', "\\DISKRPT.TLV", "reports/diskrpt_edge_plain.txt"},
        {dir_at_top, REPORT_BY_SUBDIR, 'N', "\\SUBRPT.TLV", "reports/subrpt_dir_at_page_top.txt"},
        {no_files, REPORT_BY_SUBDIR, 'N', "\\SUBRPT.TLV", "reports/subrpt_nothing.txt"},
    };
    // All cases write to the same drive, and file names repeat: DISKRPT.TLV is written four times.
    // A run that added to the old file instead of replacing it would fail the comparison.
    for (const Case& c : cases) {
        const auto want = test::read_expected(c.expected);
        // Stops on an empty expectation, since an empty report would otherwise match it and pass.
        ASSERT_FALSE(want.empty()) << c.expected;
        const auto got = run(c.inv, c.kind, c.subdir_names, c.file_name);
        EXPECT_EQ(got, want) << c.expected;
    }
}

TEST_F(ByDiskFile, PrintedPagesBreakAfterLine60AndEndWithAFormFeed) {
    Inventory big;
    build_even(big, 3, 25);
    const auto lines = run(big, REPORT_ALL_BY_DISK, 'N', "\\DISKRPT.TLV");
    // Page 1: 4 lines of page top, then body lines at indexes 4 to 60.
    ASSERT_GT(lines.size(), 62u);
    // DISK1 takes indexes 4 to 28, a separator 29, DISK2 30 to 54, a separator 55, and DISK3
    // starts at 56. Index 60 is therefore DISK3's fifth file, and its name column is blank.
    EXPECT_EQ(lines[60].substr(12, 5), "     ");  // a file line inside DISK3's group
    // The reader shows a form feed as the four characters <FF>. It stands on the same line as the
    // heading of page 2, so the page top takes indexes 61 to 64 and the body resumes at 65.
    EXPECT_EQ(lines[61].substr(0, 16), "<FF>TALLIVER.EXE");
    EXPECT_EQ(lines[61].substr(lines[61].size() - 3), "  2");
    // The first line of a page shows its disk name even inside a group.
    EXPECT_EQ(lines[65].substr(12, 11), "DISK3      ");
    EXPECT_EQ(lines.back(), "<FF>");
    int form_feeds = 0;
    // rfind with position 0 matches only at the start of the line, and the comparison adds 1 or 0.
    // The two expected are the one before page 2 and the one that ends the report.
    for (const auto& line : lines) form_feeds += line.rfind("<FF>", 0) == 0;
    EXPECT_EQ(form_feeds, 2);
}

// Paths deeper than 63 characters are cut, so two directories of one disk can
// carry the same subdirectory text; each is still a group of its own and
// counts in the totals.
TEST_F(ByDiskFile, BySubdirCountsDirectoriesWhosePathsWereCutAlike) {
    const std::string cut(63, 'D');
    Inventory inv;
    // The three directories hold 1, 2 and 3 files, numbered on from each other. Merging the two
    // alike would still give 6 files, so the directory count of 3 is what tells them apart.
    add_files(inv, add_dir(inv, "DEEP", " ", 0, ""), 1);
    add_files(inv, add_dir(inv, "DEEP", cut.c_str(), 0, ""), 2, 2);
    add_files(inv, add_dir(inv, "DEEP", cut.c_str(), 0, ""), 3, 4);
    const auto lines = run(inv, REPORT_BY_SUBDIR, 'N', "\\SUBRPT.TLV");
    int group_lines = 0;
    // Compares the whole line, with the subdirectory text starting at column 14. The concatenation
    // is done first, then the comparison, whose 1 or 0 is added.
    for (const auto& line : lines) group_lines += line == "DEEP          " + cut;
    EXPECT_EQ(group_lines, 2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "                     1 disk(s)     3 directories         6 files");
}

// The device-ready prompt left with ESC: only all files by disk passes 2 back.
TEST_F(ByDiskFile, EscAtTheDevicePromptOpensNothing) {
    Inventory inv;
    build_even(inv, 1, 1);
    struct Case {
        int kind;
        int want_code;
    };
    // For the last two kinds the code ends as OUTPUT_FILE although no file was made, so a caller
    // cannot take that code as proof that a report exists.
    for (Case c : {Case{REPORT_ALL_BY_DISK, OUTPUT_CANCELLED}, Case{REPORT_BY_SUBDIR, OUTPUT_FILE},
                   Case{REPORT_SUMMARY, OUTPUT_FILE}}) {
        SCOPED_TRACE(testing::Message() << "report " << static_cast<char>(c.kind));
        std::strcpy(report_dir, "R:");
        console.keys({'a', KEY_ESC_CODE});
        int code = 0;
        run_by_disk_report(inv, code, report_dir, c.kind, DATE, 'N');
        EXPECT_EQ(code, c.want_code);
        EXPECT_TRUE(std::filesystem::is_empty(drive.host()));
    }
    // ESC at the output choice: no report.
    console.key(KEY_ESC_CODE);
    // Only one key is scripted for this run. Had it gone on to the device prompt, it would have
    // thrown instead of returning OUTPUT_CANCELLED.
    int code = 0;
    run_by_disk_report(inv, code, report_dir, REPORT_SUMMARY, DATE, 'N');
    EXPECT_EQ(code, OUTPUT_CANCELLED);
    EXPECT_EQ(console.keys_left(), 0u);
}

// ---- Screen pages ----------------------------------------------------------------

class ByDiskScreen : public ::testing::Test {
protected:
    // Chooses the screen with 's', then feeds one key to each page prompt and one to the prompt at
    // the end. The length of keys therefore also states how many prompts the report must show.
    int run(const Inventory& inv, int kind, char subdir_names, std::initializer_list<int> keys) {
        char report_dir[64] = "C:";
        console.key('s');
        console.keys(keys);
        int code = 0;
        run_by_disk_report(inv, code, report_dir, kind, DATE, subdir_names);
        EXPECT_EQ(console.keys_left(), 0u);
        return code;
    }
    ScriptedConsole console;
};

TEST_F(ByDiskScreen, ThreeDisksOfFiveFilesFitOnePage) {
    Inventory inv;
    // 15 files and 2 separators take 17 rows, so everything fits on one page and the single key
    // answers the closing prompt.
    build_even(inv, 3, 5);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'N', {'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(0, 0, 60),
              "TALLIVER.EXE       All Files by Disk          01/02/03     1");
    EXPECT_EQ(console.text(2, 12, 55), "Disk Volume     File        Size     Date     Time   At");
    EXPECT_EQ(console.text(3, 12, 55), "-----------  ------------ -------  --------  ------  --");
    EXPECT_EQ(console.text(4, 0, 80),
              std::string(12, ' ') + "DISK1        FILE0001.TXT    1001   3/05/89  12:00a  32" +
                  std::string(13, ' '));
    EXPECT_EQ(console.attr(4, 12), scheme.normal);
    // 15 file lines and 2 separators at rows 4 to 20.
    for (int row = 4; row <= 20; ++row) {
        // Each disk takes six rows, five files and a blank. Row 9 gives 5, the separator; row 10
        // gives 0, the line that names DISK2; row 20 gives 4, the last file of DISK3.
        const int in_group = (row - 4) % 6;
        if (in_group == 5) {
            EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
            continue;
        }
        const std::string disk = in_group == 0
                                     ? "DISK" + std::to_string((row - 4) / 6 + 1) + "      "
                                     : std::string(11, ' ');
        EXPECT_EQ(console.text(row, 12, 11), disk) << row;
        EXPECT_EQ(console.text(row, 25, 12), "FILE000" + std::to_string(in_group + 1) + ".TXT")
            << row;
    }
    EXPECT_EQ(console.row(21), std::string(80, ' '));
    EXPECT_EQ(console.text(22, 58, 8), "15 files");
    // The closing prompt starts at column 23 and does not offer ESC. The prompt between pages
    // starts at column 16 and does, so position and text show which of the two was reached.
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

TEST_F(ByDiskScreen, ADiskWithAnEmptyRootStartsItsOwnGroup) {
    Inventory inv;
    add_files(inv, add_dir(inv, "FIRST"), 2);
    // The root has no file line to carry the disk name, so the name must appear on the first file
    // of SUB instead. SUB2 then follows without a separator, because in this layout the group is
    // the disk.
    add_dir(inv, "SECOND");
    add_files(inv, add_dir(inv, "SECOND", "SUB"), 1, 3);
    add_files(inv, add_dir(inv, "SECOND", "SUB2"), 1, 4);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'N', {'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(4, 12, 11), "FIRST      ");
    EXPECT_EQ(console.text(5, 12, 11), std::string(11, ' '));
    EXPECT_EQ(console.row(6), std::string(80, ' '));
    EXPECT_EQ(console.text(7, 12, 25), "SECOND       FILE0003.TXT");
    EXPECT_EQ(console.text(8, 12, 25), "             FILE0004.TXT");
    EXPECT_EQ(console.text(10, 58, 7), "4 files");
}

TEST_F(ByDiskScreen, WithSubdirectoryNamesEachDirectoryIsAGroup) {
    Inventory inv;
    add_files(inv, add_dir(inv, "FIRST"), 2);
    // The path has 30 characters and its column 27, so the report keeps the first 24 and adds
    // three dots. The disk name is repeated on this line because a new directory opens a new
    // group.
    add_files(inv, add_dir(inv, "FIRST", "A_VERY_LONG_DIRECTORY_NAME\\SUB"), 1, 3);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'D', {'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(2, 0, 80),
              "Disk Volume       Subdirectory             File       Size     Date    Time  At ");
    EXPECT_EQ(console.row(4),
              "FIRST                                   FILE0001.TXT    1001  3/05/89 12:00a 32 ");
    EXPECT_EQ(console.text(5, 0, 12), std::string(12, ' '));
    EXPECT_EQ(console.row(6), std::string(80, ' '));
    EXPECT_EQ(console.row(7),
              "FIRST       A_VERY_LONG_DIRECTORY_NA... FILE0003.TXT    1003  3/05/89 12:00a 32 ");
    EXPECT_EQ(console.text(9, 58, 7), "3 files");
}

TEST_F(ByDiskScreen, ASeparatorMayEndAPageButNeverBeginsOne) {
    Inventory inv;
    // 18 files fill rows 4 to 21, the whole body of a screen page. DISK2 must then open page 2 on
    // row 4, with no blank row carried over above it.
    add_files(inv, add_dir(inv, "DISK1"), 18);
    add_files(inv, add_dir(inv, "DISK2"), 1);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'N', {'x', 'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(4, 12, 25), "DISK2        FILE0001.TXT");
    EXPECT_EQ(console.text(6, 58, 8), "19 files");
}

// ESC at the end of the report is just a key: the report was not left early.
TEST_F(ByDiskScreen, EveryPageStartsWithItsDiskName) {
    Inventory inv;
    // 18 files go on page 1 and 12 on page 2, where they take rows 4 to 15, followed by a blank
    // row and the total on row 17.
    build_even(inv, 1, 30);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'N', {'x', KEY_ESC_CODE}), OUTPUT_SCREEN);
    // Page 2 went up to row 21 with files 19 to 30, its first line naming the disk.
    EXPECT_EQ(console.text(0, 57, 3), "  2");
    EXPECT_EQ(console.text(4, 12, 25), "DISK1        FILE0019.TXT");
    EXPECT_EQ(console.text(5, 12, 25), "             FILE0020.TXT");
    EXPECT_EQ(console.text(15, 25, 12), "FILE0030.TXT");
    EXPECT_EQ(console.row(16), std::string(80, ' '));
    EXPECT_EQ(console.text(17, 58, 8), "30 files");
}

TEST_F(ByDiskScreen, SubdirPageThatBeginsInsideADirectory) {
    Inventory inv;
    // The directory line stands on row 5 and 16 files fill rows 6 to 21, so the 17th is pushed to
    // page 2.
    add_files(inv, add_dir(inv, "ONE"), 17);
    EXPECT_EQ(run(inv, REPORT_BY_SUBDIR, 'N', {'x', 'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(0, 0, 26), "Disk Volume - Subdirectory");
    // Page 1 has the column titles on row 3, below the report title. Later pages drop that title
    // and start with the column titles, which moves them up to row 1.
    EXPECT_EQ(console.text(1, 26, 48), "File       Size     Date     Time   At   pg:   2");
    EXPECT_EQ(console.text(2, 22, 42), "------------ -------  --------  ------  --");
    EXPECT_EQ(console.row(3), std::string(6, ' ') +
                                  "subdirectory is contined from the previous page" +
                                  std::string(27, ' '));
    EXPECT_EQ(console.row(4), std::string(80, ' '));
    EXPECT_EQ(console.text(5, 0, 64),
              std::string(22, ' ') + "FILE0017.TXT    1017   3/05/89  12:00a  32");
    EXPECT_EQ(console.row(6), std::string(80, ' '));
    // The directory is spread over two pages but counted once.
    EXPECT_EQ(console.text(7, 0, 55), "            1 disk(s)     1 directories        17 files");
}

TEST_F(ByDiskScreen, SubdirPageThatBeginsWithTheNextDirectoryOfTheDisk) {
    Inventory inv;
    // Ends page 1 exactly with the root's last file, so the break falls between two directories of
    // one disk. The continuation note still appears, this time followed by a directory line.
    add_files(inv, add_dir(inv, "ONE"), 16);
    add_files(inv, add_dir(inv, "ONE", "SUB"), 2, 17);
    add_dir(inv, "TWO");
    add_files(inv, add_dir(inv, "TWO", "X"), 1, 19);
    // Page 1 as it stands before the prompt.
    console.key('s');
    char report_dir[64] = "C:";
    int code = 0;
    // Called directly because the script stops at the page prompt: the throw leaves page 1 on the
    // screen, where a full run would have drawn page 2 over it.
    EXPECT_THROW(run_by_disk_report(inv, code, report_dir, REPORT_BY_SUBDIR, DATE, 'N'),
                 ScriptExhausted);
    EXPECT_EQ(console.text(0, 0, 63),
              "TALLIVER.EXE     All Files by Disk/Subdirectory    01/02/03    ");
    EXPECT_EQ(console.text(3, 26, 48), "File       Size     Date     Time   At   pg:   1");
    EXPECT_EQ(console.text(5, 0, 30), "ONE           Root Directory  ");
    EXPECT_EQ(console.text(21, 22, 12), "FILE0016.TXT");

    EXPECT_EQ(run(inv, REPORT_BY_SUBDIR, 'N', {'x', 'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(3, 6, 47), "subdirectory is contined from the previous page");
    EXPECT_EQ(console.row(4), std::string(80, ' '));
    EXPECT_EQ(console.text(5, 0, 20), "ONE           SUB   ");
    EXPECT_EQ(console.text(6, 22, 12), "FILE0017.TXT");
    EXPECT_EQ(console.text(7, 22, 12), "FILE0018.TXT");
    EXPECT_EQ(console.row(8), std::string(80, ' '));
    EXPECT_EQ(console.text(9, 0, 18), "TWO           X   ");
    // The directories counted are ONE's root, SUB and X. TWO's empty root is neither shown nor
    // counted, though it is in the catalogue.
    EXPECT_EQ(console.text(12, 8, 47), "    2 disk(s)     3 directories        19 files");
}

TEST_F(ByDiskScreen, SubdirReportWithNoFilesShowsZeroTotalsAboveThePrompt) {
    Inventory inv;
    // Neither directory has files, so nothing is listed, no heading is drawn and both disk and
    // directory counts stay at 0. The totals then go straight to row 23, above the prompt.
    add_dir(inv, "EMPTY");
    add_dir(inv, "EMPTY", "SUB");
    EXPECT_EQ(run(inv, REPORT_BY_SUBDIR, 'N', {'x'}), OUTPUT_SCREEN);
    for (int row = 0; row < 23; ++row) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(console.text(23, 8, 47), "    0 disk(s)     0 directories         0 files");
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

// The directories' own counts make the total, as the summary shows them.
TEST_F(ByDiskScreen, SubdirFileTotalIsTheSumOfTheDirectoriesCounts) {
    Inventory inv;
    DiskEntry* dir = add_dir(inv, "ONE");
    add_files(inv, dir, 2);
    // Two files are in the catalogue but the entry claims 7. Only this mismatch shows whether the
    // total comes from the counts or from the file lines printed.
    dir->file_count = 7;
    EXPECT_EQ(run(inv, REPORT_BY_SUBDIR, 'N', {'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(9, 8, 47), "    1 disk(s)     1 directories         7 files");
}

TEST_F(ByDiskScreen, SummaryShowsEveryDirectoryAndContinuesADiskOnTheNextPage) {
    Inventory inv;
    add_dir(inv, "MANY", " ", 512, "Many dirs");
    // The disk line is on row 5, the root on row 6 and DIR01 to DIR15 on rows 7 to 21, which
    // leaves DIR16 for page 2. Its 1234 files and the 15 single ones make the total of 1249.
    for (int i = 1; i <= 16; ++i) {
        char subdir[8];
        std::snprintf(subdir, sizeof subdir, "DIR%02d", i);
        add_files(inv, add_dir(inv, "MANY", subdir, 512, "Many dirs"), i == 16 ? 1234 : 1);
    }
    console.key('s');
    char report_dir[64] = "C:";
    int code = 0;
    EXPECT_THROW(run_by_disk_report(inv, code, report_dir, REPORT_SUMMARY, DATE, 'N'),
                 ScriptExhausted);
    EXPECT_EQ(console.text(0, 0, 58), "TALLIVER.EXE            Summary Report            01/02/03");
    EXPECT_EQ(console.text(2, 0, 77),
              "Disk Volume  Date Input  Free Bytes  Description                    page    1");
    EXPECT_EQ(console.text(3, 0, 67),
              "-----------  ----------  ----------  ------------------------------");
    EXPECT_EQ(console.row(4), std::string(80, ' '));
    EXPECT_EQ(console.text(5, 0, 67),
              "MANY         01/02/03           512  Many dirs                     ");
    // The summary lists a directory with no files, unlike the report by subdirectory, which leaves
    // it out.
    EXPECT_EQ(console.text(6, 0, 32), "       0 files in Root Directory");
    EXPECT_EQ(console.text(7, 0, 23), "       1 files in DIR01");
    EXPECT_EQ(console.text(21, 0, 23), "       1 files in DIR15");
    EXPECT_EQ(console.text(24, 16, 48), "Press a key when ready to proceed, ESC to cancel");

    EXPECT_EQ(run(inv, REPORT_SUMMARY, 'N', {'x', 'x'}), OUTPUT_SCREEN);
    EXPECT_EQ(console.text(0, 68, 9), "page    2");
    EXPECT_EQ(console.text(2, 0, 47), "MANY        is continued from the previous page");
    EXPECT_EQ(console.row(3), std::string(80, ' '));
    EXPECT_EQ(console.text(4, 0, 23), "    1234 files in DIR16");
    EXPECT_EQ(console.text(6, 19, 30), "    1 disk(s),      1249 files");
}

// A last line on row 23 leaves no row above the key prompt for the totals:
// the page prompt comes first and the totals stand alone on the next screen.
TEST_F(ByDiskScreen, TotalsAfterALineOnRow23GoToAScreenOfTheirOwn) {
    Inventory subdirs;
    // The directory line is on row 5, 15 files on rows 6 to 20, a blank on 21, SUB on 22 and its
    // file on 23. A different file count would move the last line off row 23.
    add_files(subdirs, add_dir(subdirs, "ONE"), 15);
    add_files(subdirs, add_dir(subdirs, "ONE", "SUB"), 1, 16);
    Inventory summary;
    add_files(summary, add_dir(summary, "MANY", " ", 512, "Many dirs"), 1);
    // MANY takes row 5, its root row 6 and the 14 directories rows 7 to 20. After a blank row TWO
    // stands on 22 and its root on 23; the files add up to 1 + 14 + 2 = 17.
    for (int i = 1; i <= 14; ++i) {
        char subdir[8];
        std::snprintf(subdir, sizeof subdir, "DIR%02d", i);
        add_files(summary, add_dir(summary, "MANY", subdir, 512, "Many dirs"), 1);
    }
    add_files(summary, add_dir(summary, "TWO", " ", 7, "Two"), 2);
    struct Case {
        const Inventory& inv;
        int kind;
        const char* last_line;  // at (23, 0)
        int totals_col;
        const char* totals;
    };
    const Case cases[] = {
        {subdirs, REPORT_BY_SUBDIR,
         "                      FILE0016.TXT    1016   3/05/89  12:00a  32", 8,
         "    1 disk(s)     2 directories        16 files"},
        {summary, REPORT_SUMMARY, "       2 files in Root Directory", 19,
         "    2 disk(s),        17 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The console is shared by all the runs in the loop. This one uses up its only key before
        // it throws, so the keys of the next run start at the output choice again.
        console.key('s');
        char report_dir[64] = "C:";
        int code = 0;
        EXPECT_THROW(run_by_disk_report(c.inv, code, report_dir, c.kind, DATE, 'N'),
                     ScriptExhausted);
        const std::string last(c.last_line);
        EXPECT_EQ(console.text(23, 0, static_cast<int>(last.size())), last);
        EXPECT_EQ(console.text(24, 16, 48), "Press a key when ready to proceed, ESC to cancel");

        // The first key answers the page prompt and the second the closing prompt on the totals
        // screen. That screen has no heading, so everything above row 23 must be blank.
        EXPECT_EQ(run(c.inv, c.kind, 'N', {'x', 'x'}), OUTPUT_SCREEN);
        for (int row = 0; row < 23; ++row) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
        const std::string totals(c.totals);
        EXPECT_EQ(console.text(23, c.totals_col, static_cast<int>(totals.size())), totals);
        EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");

        // ESC there ends the report like any page prompt: no totals.
        EXPECT_EQ(run(c.inv, c.kind, 'N', {KEY_ESC_CODE}), OUTPUT_SCREEN);
    }
}

TEST_F(ByDiskScreen, EscAtAPagePromptGives26OnlyForAllFilesByDisk) {
    Inventory inv;
    // 30 files overflow the first page of either report, which holds 16 or 18, so each run meets a
    // page prompt. ESC ends the run there, with no closing prompt to answer.
    build_even(inv, 1, 30);
    // Leaving early returns the same code as reading to the end, so for this kind the caller
    // cannot tell the two apart.
    EXPECT_EQ(run(inv, REPORT_BY_SUBDIR, 'N', {KEY_ESC_CODE}), OUTPUT_SCREEN);
    EXPECT_EQ(run(inv, REPORT_ALL_BY_DISK, 'N', {KEY_ESC_CODE}), OUTPUT_SCREEN_LEFT);
}

}  // namespace
}  // namespace talliver
