// The disk-name and file-name patterns, and what the one-disk and one-file
// reports show when nothing matches or a page breaks inside a disk or a name.

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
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

// Fixed so that the headings do not depend on the day of the run.
constexpr const char* DATE = "12/20/26";

std::string trimmed_row(const ScriptedConsole& console, int row) {
    std::string s = console.row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Patterns and names are both 11 characters, padded with blanks, and are compared place by place.
// A "?" anywhere in the pattern changes the rule for the rest: "DISK" finds "disk", but "DISK?"
// does not find "disk1".
TEST(MatchDiskName, PatternsAgainstStoredNames) {
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    };
    const Case cases[] = {
        {"A??????????", "ALPHA      ", 1},  // A and "*"
        {"A??????????", "A          ", 1},
        {"A??????????", "BETA       ", 0},
        {"A??????????", "alpha      ", 0},  // with "?" the bytes must agree
        {"DISK       ", "DISK       ", 1},  // DISK and ENTER
        {"DISK       ", "DISK1      ", 0},
        {"DISK       ", "disk       ", 1},  // no "?": letter case does not count
        {"MYDISK     ", "MyDisk     ", 1},
        {"DISK?      ", "DISK1      ", 1},
        {"DISK?      ", "disk1      ", 0},
        {"DISK?      ", "DISK12     ", 0},  // the padding blanks must line up
        {"DISK?      ", "DISK       ", 1},  // "?" takes the blank too
        {"???????????", "ANYTHING 1 ", 1},
        {"???????????", "x          ", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_disk_name(c.name, c.pattern), c.match) << c.pattern << " / " << c.name;
}

// Unlike disk names, file names are compared with letter case even when the pattern has no "?".
// The full stop is the one exception to equal bytes: "README  .   " meets a blank in the ninth
// place of "README      " and still matches.
TEST(MatchFileName, PatternsAgainstStoredNames) {
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    };
    const Case cases[] = {
        {"README  .   ", "README      ", 1},  // README and ENTER: the full stop always matches
        {"README  .   ", "README  .TXT", 0}, {"README  .TXT", "README  .TXT", 1},
        {"README  .TXT", "readme  .txt", 0},  // compared byte for byte
        {"????????.???", "README  .TXT", 1},  // two asterisks
        {"????????.???", "README      ", 1}, {"????????.???", "a       .b  ", 1},
        {"R???????.TXT", "README  .TXT", 1}, {"R???????.TXT", "README  .DOC", 0},
        {"A???????.???", "ABC     .DOC", 1},  // A and "*"
        {"A???????.???", "BA      .DOC", 0}, {"????????.TXT", "X       .TXT", 1},
        {"FILE    .???", "FILE1   .TXT", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_file_name(c.name, c.pattern), c.match) << c.pattern << " / " << c.name;
}

// On the screen the message on row 3 takes the place of the listing, and the heading ends with the
// date, without a page number. The rows where a count could stand are checked to be blank.
TEST(OneDiskReport, NotFoundOnTheScreenHasNoCountLine) {
    Inventory inventory;
    test::fill_mixed_catalogue(inventory);
    ScriptedConsole console;
    console.key('x');
    char dir[64] = "R:";
    report_one_disk(inventory, OUTPUT_SCREEN, "NOPE       ", dir, DATE, 'D');
    EXPECT_EQ(trimmed_row(console, 0), "TALLIVER.EXE     Selected Disk \"NOPE       \"   12/20/26");
    EXPECT_EQ(console.text(3, 27, 30), "Disk NOPE        not found    ");
    for (int row : {1, 2, 4, 5, 6, 7, 8, 20, 21, 22, 23})
        EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

TEST(OneDiskReport, NotFoundInPrintIsTheHeadingAndACountOfNought) {
    Inventory inventory;
    test::fill_mixed_catalogue(inventory);
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    console.key('x');
    char dir[64] = "R:";
    // A matching disk whose directories hold no file is not found either.
    test::add_dir(inventory, "NOPE");
    report_one_disk(inventory, OUTPUT_FILE, "NOPE       ", dir, DATE, 'N');
    EXPECT_EQ(test::read_crlf_lines(drive.host() / "ONEDISK.TLV"),
              test::read_expected("reports/one_disk_not_found.txt"));
}

// Both outputs are tried with one pattern that matches nothing. The printed page is compared as a
// whole, the screen by its heading, its message and its prompt.
TEST(OneFileReport, NotFoundPages) {
    Inventory inventory;
    test::fill_mixed_catalogue(inventory);
    {
        ScriptedConsole console;
        test::HostDrive drive{'R'};
        console.key('x');
        char dir[64] = "R:";
        report_one_file(inventory, OUTPUT_FILE, "NOPE    .   ", dir, DATE, 'D');
        EXPECT_EQ(test::read_crlf_lines(drive.host() / "ONEFILE.TLV"),
                  test::read_expected("reports/one_file_not_found.txt"));
        for (int row : {16, 17, 18}) EXPECT_EQ(console.text(row, 36, 37), std::string(37, ' '));
    }
    ScriptedConsole console;
    console.key('x');
    char dir[64] = "R:";
    report_one_file(inventory, OUTPUT_SCREEN, "NOPE    .   ", dir, DATE, 'D');
    // This heading does not quote the pattern, as the one above a found listing does. It is
    // centred: 23 blanks, 33 characters and 24 blanks fill the 80 columns.
    EXPECT_EQ(console.row(0),
              std::string(23, ' ') + "Selected File Report     12/20/26" + std::string(24, ' '));
    EXPECT_EQ(console.text(3, 26, 28), "File NOPE    .    not found ");
    EXPECT_EQ(console.row(4), std::string(80, ' '));
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

TEST(OneFileReport, AMillionBytesShiftTheRestOfTheLine) {
    Inventory inventory;
    DiskEntry* d = test::add_dir(inventory, "DISK");
    test::add_file(inventory, d, "BIG     .DAT", 1000000);
    test::add_file(inventory, d, "SMALL   .DAT", 999999);
    ASSERT_TRUE(build_name_order(inventory));
    ScriptedConsole console;
    console.key('x');
    char dir[64] = "R:";
    report_one_file(inventory, OUTPUT_SCREEN, "????????.DAT", dir, DATE, 'N');
    EXPECT_EQ(console.row(4).substr(0, 67),
              "           BIG     .DAT  DISK         1000000   3/05/89  12:00a  32");
    EXPECT_EQ(console.row(5).substr(0, 67),
              "           SMALL   .DAT  DISK         999999   3/05/89  12:00a  32 ");
    EXPECT_EQ(console.text(8, 19, 49), "2 records found for file name \"????????.DAT\"     ");
}

// Rows 4 to 21 hold 18 of the 19 copies, with the name on the first alone. The nineteenth opens
// page 2 and gets the name again, whereas the duplicates report leaves it blank there.
TEST(OneFileReport, ANameGroupSplitByAPageShowsTheNameAgain) {
    Inventory inventory;
    test::fill_one_name_catalogue(inventory, 19);
    char dir[64] = "R:";
    {
        ScriptedConsole console;
        // Ends the run at the page prompt, with page 1 still on the screen.
        console.key(KEY_ESC_CODE);
        report_one_file(inventory, OUTPUT_SCREEN, "SAME    .???", dir, DATE, 'N');
        EXPECT_EQ(console.text(4, 11, 21), "SAME    .TXT  DISK001");
        EXPECT_EQ(console.text(5, 11, 21), "              DISK002");
        EXPECT_EQ(console.text(21, 11, 21), "              DISK018");
    }
    ScriptedConsole console;
    console.keys({'x', 'x'});
    report_one_file(inventory, OUTPUT_SCREEN, "SAME    .???", dir, DATE, 'N');
    EXPECT_EQ(trimmed_row(console, 0),
              "TALLIVER.EXE     Selected File \"SAME    .???\"  12/20/26   2");
    EXPECT_EQ(console.text(4, 11, 21), "SAME    .TXT  DISK019");
    EXPECT_EQ(trimmed_row(console, 5), "");
    EXPECT_EQ(trimmed_row(console, 6), "");
    EXPECT_EQ(trimmed_row(console, 7),
              "                   19 records found for file name \"SAME    .???\"");
}

// Two directories of ten files make one disk of 20. Rows 4 to 21 take files 1 to 18 without a gap
// between the directories, so the page breaks inside SUB, at file 19.
TEST(OneDiskReport, ADiskSplitByAPageShowsItsNameAgain) {
    Inventory inventory;
    DiskEntry* root = test::add_dir(inventory, "DATA");
    test::add_files(inventory, root, 10);
    DiskEntry* sub = test::add_dir(inventory, "DATA", "SUB");
    // Numbers these files from 11, so that names run on from the root's ten and show which file a
    // row holds.
    test::add_files(inventory, sub, 10, 11);
    char dir[64] = "R:";
    ScriptedConsole console;
    console.keys({'x', 'x'});
    // Typed as DATA: the heading shows the pattern with its seven blanks.
    report_one_disk(inventory, OUTPUT_SCREEN, "DATA       ", dir, DATE, 'D');
    EXPECT_EQ(trimmed_row(console, 0),
              "TALLIVER.EXE     Selected Disk \"DATA       \"  12/20/26     2");
    // The disk name returns on the first row of the page and is blank on the next, while the
    // subdirectory stands on both.
    EXPECT_EQ(console.text(4, 0, 52), "DATA        SUB                         FILE0019.TXT");
    EXPECT_EQ(console.text(5, 0, 52), "            SUB                         FILE0020.TXT");
    // The count covers the disk's two directories together, not SUB alone.
    EXPECT_EQ(console.text(7, 22, 32), "20 files found for disk \"DATA   ");
}

}  // namespace
}  // namespace talliver
