#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "format/line_format.h"
#include "platform/host_testing.h"
#include "reports/report_output.h"
#include "reports/report_page.h"
#include "shell/critical_error.h"
#include "tests/support/host_drive.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::ScriptedConsole;
using test::ScriptExhausted;

// ---- Output choice ------------------------------------------------------------

TEST(OutputChoice, KeysGiveTheirCode) {
    struct Case {
        std::initializer_list<int> keys;
        int want;
        int bells;
    };
    // The highlight starts on the printer and moves printer, file, screen in a ring: one Up gives
    // the screen, two give the file, three Downs come back to the printer. A letter in upper or
    // lower case chooses at once, without Enter. The last row rings twice, once for 'x' and once
    // for F1, before ESC cancels.
    const Case cases[] = {
        {{KEY_ENTER_CODE}, OUTPUT_PRINTER, 0},
        {{KEY_DOWN, KEY_ENTER_CODE}, OUTPUT_FILE, 0},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER_CODE}, OUTPUT_PRINTER, 0},
        {{KEY_UP, KEY_ENTER_CODE}, OUTPUT_SCREEN, 0},
        {{KEY_UP, KEY_DOWN, KEY_ENTER_CODE}, OUTPUT_PRINTER, 0},
        {{KEY_UP, KEY_UP, KEY_ENTER_CODE}, OUTPUT_FILE, 0},
        {{'a'}, OUTPUT_FILE, 0},
        {{'S'}, OUTPUT_SCREEN, 0},
        {{KEY_DOWN, 'p'}, OUTPUT_PRINTER, 0},
        {{'x', KEY_F1, KEY_ESC_CODE}, OUTPUT_CANCELLED, 2},
    };
    for (const Case& c : cases) {
        // The index comes from the address of c, so c has to stay a reference into cases.
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        ScriptedConsole console;
        console.keys(c.keys);
        EXPECT_EQ(pick_output_choice(), c.want);
        EXPECT_EQ(console.bells(), c.bells);
        EXPECT_EQ(console.keys_left(), 0u);
    }
}

TEST(OutputChoice, MovesTheHighlightAndErasesEverythingAfterwards) {
    ScriptedConsole console;
    // One Up from the printer wraps to the screen; the missing next key then throws, so the menu
    // can be read while it is still up.
    console.key(KEY_UP);
    EXPECT_THROW(pick_output_choice(), ScriptExhausted);
    EXPECT_EQ(console.text(17, 47, 20), "Pick Output Choice !");
    EXPECT_EQ(console.attr(17, 47), scheme.box_text);
    EXPECT_EQ(console.text(7, 52, 9), "<P>rinter");
    EXPECT_EQ(console.attr(7, 52), scheme.normal);
    EXPECT_EQ(console.text(9, 51, 12), "<A>SCII File");
    EXPECT_EQ(console.attr(9, 51), scheme.normal);
    EXPECT_EQ(console.text(11, 53, 8), "<S>creen");
    EXPECT_EQ(console.attr(11, 53), scheme.selected);

    // The frame is put up first, so that blank rows 3 and 15 afterwards prove that leaving the
    // menu removes it.
    draw_work_frame(/*on=*/true);
    console.key(KEY_ESC_CODE);
    EXPECT_EQ(pick_output_choice(), OUTPUT_CANCELLED);
    for (int row : {7, 9, 11}) EXPECT_EQ(console.text(row, 51, 12), std::string(12, ' '));
    EXPECT_EQ(console.text(17, 47, 20), std::string(20, ' '));
    EXPECT_EQ(console.text(3, 41, 32), std::string(32, ' '));
    EXPECT_EQ(console.text(15, 41, 32), std::string(32, ' '));
}

// ---- Names and columns -------------------------------------------------------

TEST(ReportFileName, IsAppendedAndCutTo63Characters) {
    char dir[64] = "C:\\DATA";
    append_report_file_name(dir, "\\DISKRPT.TLV");
    EXPECT_STREQ(dir, "C:\\DATA\\DISKRPT.TLV");

    // 52 characters and the name's 12 make 64, one more than dir holds besides its terminator, so
    // the final V is lost.
    const std::string path52 = "C:\\" + std::string(49, 'P');
    std::strcpy(dir, path52.c_str());
    append_report_file_name(dir, "\\FILERPT.TLV");
    EXPECT_EQ(std::strlen(dir), 63u);
    EXPECT_EQ(std::string(dir), path52 + "\\FILERPT.TL");
}

TEST(SubdirColumn, IsAlways27Characters) {
    struct Case {
        std::string subdir;
        std::string want;
    };
    const std::string a27(27, 'A');
    // 27 characters fit whole; from 28 on the first 24 are kept and three dots fill the column.
    const Case cases[] = {
        {" ", std::string(27, ' ')},
        {"UTIL", "UTIL" + std::string(23, ' ')},
        {a27, a27},
        {a27 + "B", std::string(24, 'A') + "..."},
        {std::string(63, 'C'), std::string(24, 'C') + "..."},
    };
    for (const Case& c : cases) {
        char column[28];
        // The fill covers the last byte too, so the string ends at 27 characters only if a
        // terminator is written there.
        std::memset(column, 'x', sizeof column);
        fit_subdir_column(column, c.subdir.c_str());
        EXPECT_EQ(std::string(column), c.want) << c.subdir;
    }
}

TEST(NothingToReport, ShowsTheNoticeUntilAKey) {
    ScriptedConsole console;
    EXPECT_THROW(show_nothing_to_report(), ScriptExhausted);
    EXPECT_EQ(console.text(4, 43, 18), "Nothing to Report!");
    EXPECT_EQ(console.text(6, 43, 21), "Take Inventory First!");
    EXPECT_EQ(console.text(8, 43, 22), "Press a key to proceed");
    console.key('x');
    show_nothing_to_report();
    for (int row : {4, 6, 8}) EXPECT_EQ(console.text(row, 43, 22), std::string(22, ' '));
}

// ---- Open with retry -----------------------------------------------------------

class OpenRetry : public ::testing::Test {
protected:
    // The hook must be in place before a test opens a file on a drive that is not ready, as the
    // failure text shown then comes by way of the handler. The two texts outlive a test, so
    // leftovers are cleared.
    void SetUp() override {
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
        open_error_text.clear();
    }
    ScriptedConsole console;
};

TEST_F(OpenRetry, DriveNotReadyShowsTheCriticalTextAndQGivesUp) {
    dos::unmap_drive('Q');
    // These rows stand for the notice that prepare_output_device leaves on the screen before the
    // open; giving up has to blank them too.
    write_text(" Please wait!  Writing file to disk  ", 17, 36, scheme.normal);
    write_text("      File:  Q:\\DISKRPT.TLV         ", 18, 36, scheme.normal);
    dos::File out;
    EXPECT_THROW(open_report_output("Q:\\DISKRPT.TLV", dos::OpenMode::write_text, out),
                 ScriptExhausted);
    EXPECT_EQ(console.text(21, 2, 61),
              "OUTPUT FILE Q:\\DISKRPT.TLV FAILED TO OPEN, REQUEST CANCELED  ");
    EXPECT_EQ(console.attr(21, 2), scheme.error);
    EXPECT_EQ(console.text(22, 2, 34), "Disk Q: error Disk drive not ready");
    EXPECT_EQ(console.text(23, 2, 48), "Enter Q to quit trying, another key to try again");

    // Another key tries again and fails the same way; q gives up. (The call
    // above was cut off at its key: its lines are taken off by hand.)
    critical_error_text.clear();
    open_error_text.clear();
    for (int row : {21, 22, 23}) write_text(std::string(80, ' '), row, 0, scheme.normal);
    console.keys({'x', 'q'});
    EXPECT_FALSE(open_report_output("Q:\\DISKRPT.TLV", dos::OpenMode::write_text, out));
    EXPECT_FALSE(out.is_open());
    for (int row : {21, 22, 23}) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    for (int row : {17, 18}) EXPECT_EQ(console.text(row, 36, 37), std::string(37, ' ')) << row;
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_TRUE(open_error_text.empty());
}

// The main menu stays intact after a report that was given up, so the lines
// beneath the failure message must come back, and the printer's notice go.
TEST_F(OpenRetry, GivingUpLeavesTheMenuLineAndNoPrinterNotice) {
    dos::unmap_drive('Q');
    write_text("Take Inventory on A:", 21, 56, scheme.normal);
    write_text("Please wait, report is printing.  ", 16, 39, scheme.box_text);
    write_text("ESC key stops printing as soon as ", 17, 39, scheme.box_text);
    write_text("the printer buffer clears.        ", 18, 39, scheme.box_text);
    // With 55 characters in the name, the failure line in the form seen above would be 12 + 55 +
    // 35 = 102 long, past the row end, so it covers the menu words at columns 56 to 75.
    const std::string long_name = "Q:\\" + std::string(40, 'D') + "\\DISKRPT.TLV";
    console.keys({'x', 'q'});
    dos::File out;
    EXPECT_FALSE(open_report_output(long_name, dos::OpenMode::write_text, out));
    EXPECT_EQ(console.row(21), std::string(56, ' ') + "Take Inventory on A:" + std::string(4, ' '));
    EXPECT_EQ(console.attr(21, 56), scheme.normal);
    for (int row : {22, 23}) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    for (int row : {16, 17, 18}) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_TRUE(open_error_text.empty());
}

TEST_F(OpenRetry, PathNotFoundShowsTheSystemTextAndARetryCanSucceed) {
    test::HostDrive drive{'R'};
    dos::File out;
    // The drive is there but the directory is not. That is an ordinary open error, so the text
    // comes from the system and critical_error_text stays empty.
    EXPECT_THROW(open_report_output("R:\\NOPE\\SUBRPT.TLV", dos::OpenMode::write_text, out),
                 ScriptExhausted);
    EXPECT_EQ(console.text(22, 2, 16), "Path not found  ");
    EXPECT_TRUE(critical_error_text.empty());

    for (int row : {21, 22, 23}) write_text(std::string(80, ' '), row, 0, scheme.normal);
    console.key('Q');
    EXPECT_FALSE(open_report_output("R:\\NOPE\\SUBRPT.TLV", dos::OpenMode::write_text, out));
    EXPECT_EQ(console.text(22, 0, 20), std::string(20, ' '));

    // Once the directory is there, the open needs no key at all.
    std::filesystem::create_directory(drive.host() / "NOPE");
    EXPECT_TRUE(open_report_output("R:\\NOPE\\SUBRPT.TLV", dos::OpenMode::write_text, out));
    EXPECT_TRUE(out.is_open());
}

// ---- The page machinery, driven by a line source of its own -------------------

// n numbered body lines under a 4-line page top, as the by-disk report does.
// False when the report was left early.
bool numbered_report(int code, char report_dir[64], int n) {
    ReportPage page;
    // begin waits for the device to be ready and opens it; false means that the user cancelled or
    // gave up the open. For a file it also turns report_dir into the full path, so callers pass a
    // buffer they can let it change.
    if (!page.begin(code, report_dir, "\\TEST.TLV")) return false;
    for (int i = 1; i <= n; ++i) {
        // Asked before a line, not after it, so a page that is exactly full brings no break or
        // prompt unless another line follows.
        if (page.page_due()) {
            if (!page.next_page()) return false;
            if (page.to_screen()) {
                page.showf(0, 0, "top of page %d", page.page);
            } else {
                page.putf("top of page %d\n\ntitles\n-----\n", page.page);
            }
            // The body starts at row 4 in both forms: the printed top is four lines, and the
            // screen leaves rows 1 to 3 free.
            page.line = 4;
            ++page.page;
        }
        // False once the user has confirmed a stop: the report then ends without its totals, so
        // finish must not be reached.
        if (!page.keep_printing()) return false;
        if (page.to_screen())
            page.showf(page.line, 0, "line %d", i);
        else
            page.putf("line %d\n", i);
        ++page.line;
    }
    // The first three arguments place the totals on the screen, two rows under the last line; the
    // fourth is the text for a file or the printer, with its own line ends.
    page.finish(page.line + 1, 5, "the totals", "\nthe totals\n");
    return true;
}

TEST(ReportPage, ScreenPageFullToRow21ShowsNoPrompt) {
    ScriptedConsole console;
    char dir[64] = "C:";
    console.key('x');  // the end of report only
    EXPECT_TRUE(numbered_report(OUTPUT_SCREEN, dir, 18));
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.text(21, 0, 7), "line 18");
    EXPECT_EQ(console.text(23, 5, 10), "the totals");
    EXPECT_EQ(console.text(24, 23, 34), "Press a key when ready to proceed ");
}

TEST(ReportPage, ScreenPromptComesWhenALineWouldGoBelowRow21) {
    ScriptedConsole console;
    char dir[64] = "C:";
    console.key(KEY_ESC_CODE);
    EXPECT_FALSE(numbered_report(OUTPUT_SCREEN, dir, 19));
    EXPECT_EQ(console.text(21, 0, 7), "line 18");
    EXPECT_EQ(console.text(24, 16, 48), "Press a key when ready to proceed, ESC to cancel");

    // Any other key clears the screen for the next page.
    ScriptedConsole again;
    again.keys({'x', 'x'});
    EXPECT_TRUE(numbered_report(OUTPUT_SCREEN, dir, 19));
    EXPECT_EQ(again.text(0, 0, 13), "top of page 2");
    EXPECT_EQ(again.text(4, 0, 8), "line 19 ");
    EXPECT_EQ(again.text(5, 0, 10), std::string(10, ' '));
    EXPECT_EQ(again.text(6, 5, 10), "the totals");
}

// A screen report that listed nothing still shows its totals above the prompt.
TEST(ReportPage, ScreenTotalsOfAnEmptyReportStayAboveTheKeyPrompt) {
    ScriptedConsole console;
    char dir[64] = "C:";
    console.key('x');
    EXPECT_TRUE(numbered_report(OUTPUT_SCREEN, dir, 0));
    EXPECT_EQ(console.text(23, 5, 10), "the totals");
}

// An inventory directory changed during the run is made by the first save;
// a report file asked for before then makes it itself.
TEST(ReportPage, AReportFileMakesTheInventoryDirectory) {
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    char dir[64] = "R:\\NEW\\DATA";
    console.key('x');  // the disk-ready prompt
    // Neither NEW nor DATA exists on the drive, so both levels have to be made before the open can
    // succeed.
    EXPECT_TRUE(numbered_report(OUTPUT_FILE, dir, 1));
    EXPECT_EQ(console.keys_left(), 0u);
    const auto lines = test::read_crlf_lines(drive.host() / "NEW" / "DATA" / "TEST.TLV");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "top of page 1");
}

std::string right_trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A report file says where the host keeps it, on the row below the menu:
// the host's own names (an existing folder in lower case), the home folder
// as "~"; the printer says nothing, and the next notice replaces the last.
TEST(ReportPage, AReportFileSaysWhereTheHostKeepsIt) {
    test::HostDrive drive{'R'};
    std::filesystem::create_directories(drive.host() / "home" / "inv");
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", (drive.host() / "home").c_str(), 1);
    {
        ScriptedConsole console;
        char dir[64] = "R:\\HOME\\INV";
        console.key('x');  // the disk-ready prompt
        EXPECT_TRUE(numbered_report(OUTPUT_FILE, dir, 1));
        EXPECT_EQ(right_trimmed(console.row(22)), "  Written to ~/inv/TEST.TLV");
        erase_written_notice();
        EXPECT_EQ(console.row(22), std::string(80, ' '));
    }
    unsetenv("HOME");
    {
        ScriptedConsole console;
        char dir[64] = "R:\\HOME\\INV";
        console.key('x');
        EXPECT_TRUE(numbered_report(OUTPUT_FILE, dir, 1));
        EXPECT_EQ(right_trimmed(console.row(22)),
                  "  Written to " + (drive.host() / "home" / "inv" / "TEST.TLV").string());
        erase_written_notice();
    }
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
    {
        ScriptedConsole console;
        const std::filesystem::path printer = drive.host() / "printer.out";
        setenv("TALLIVER_PRINTER", printer.c_str(), 1);
        char dir[64] = "R:";
        console.key('x');  // the printer-ready prompt
        EXPECT_TRUE(numbered_report(OUTPUT_PRINTER, dir, 1));
        unsetenv("TALLIVER_PRINTER");
        EXPECT_EQ(console.row(22), std::string(80, ' '));
    }
}

TEST(ReportPage, PrintedPagesEndAtLine60WithFormFeedsBetweenAndAtTheEnd) {
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    char dir[64] = "R:";
    console.key('x');  // the disk-ready prompt
    EXPECT_TRUE(numbered_report(OUTPUT_FILE, dir, 57 + 57 + 2));
    EXPECT_STREQ(dir, "R:\\TEST.TLV");
    const auto lines = test::read_crlf_lines(drive.host() / "TEST.TLV");
    // Each full page is 4 + 57 = 61 lines; the last has its top, two body lines, a blank and the
    // totals. The closing form feed counts as one more, 131 in all, while those between pages
    // stand at the head of the next page's first line.
    ASSERT_EQ(lines.size(), 61u + 61u + 4u + 2u + 2u + 1u);
    EXPECT_EQ(lines[0], "top of page 1");
    EXPECT_EQ(lines[60], "line 57");
    EXPECT_EQ(lines[61], "<FF>top of page 2");
    EXPECT_EQ(lines[121], "line 114");
    EXPECT_EQ(lines[122], "<FF>top of page 3");
    EXPECT_EQ(lines[127], "line 116");
    EXPECT_EQ(lines[128], "");
    EXPECT_EQ(lines[129], "the totals");
    EXPECT_EQ(lines[130], "<FF>");
    // The device notice is gone.
    for (int row : {16, 17, 18}) EXPECT_EQ(console.text(row, 36, 37), std::string(37, ' '));
}

// The "File:" line of a long report path runs past the notice's 37 columns;
// neither the end of the report nor Q at the open leaves a piece of it.
TEST(ReportPage, ALongReportPathLeavesNothingOfTheFileNotice) {
    test::HostDrive drive{'R'};
    std::filesystem::create_directories(drive.host() / "DATA" / "REPORTS" / "TALLIVER");
    struct Case {
        const char* dir;
        bool opens;
    };
    // A report file makes its directory, so the open that fails is on a
    // drive that is not ready.
    dos::install_critical_error_hook(critical_error_handler);
    dos::unmap_drive('Q');
    for (Case c :
         {Case{"R:\\DATA\\REPORTS\\TALLIVER", true}, Case{"Q:\\DATA\\REPORTS\\TALLIVER", false}}) {
        SCOPED_TRACE(c.dir);
        ScriptedConsole console;
        char dir[64] = {};
        std::strcpy(dir, c.dir);
        console.keys({'x', 'q'});  // the disk-ready prompt; Q when the open fails
        EXPECT_EQ(numbered_report(OUTPUT_FILE, dir, 3), c.opens);
        // 'q' is read when the open fails; a file report that opens leaves it in the queue, as it
        // does not look for a stop key.
        EXPECT_EQ(console.keys_left(), c.opens ? 1u : 0u);
        // The label takes 13 characters and the path 33, which together reach column 79, so the
        // check covers all 44 columns rather than 37.
        for (int row : {17, 18}) EXPECT_EQ(console.text(row, 36, 44), std::string(44, ' ')) << row;
    }
    critical_error_text.clear();
}

class Printing : public ::testing::Test {
protected:
    // The variable says where PRN goes and must be set before a test opens it. The members are
    // built before SetUp runs, so drive already has its directory.
    void SetUp() override {
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
        printer_file = drive.host() / "printer.out";
        setenv("TALLIVER_PRINTER", printer_file.c_str(), 1);
    }
    void TearDown() override { unsetenv("TALLIVER_PRINTER"); }
    ScriptedConsole console;
    test::HostDrive drive{'R'};
    std::filesystem::path printer_file;
};

TEST_F(Printing, ToAFileAsThePrinter) {
    char dir[64] = "R:";
    console.key('x');  // printer ready
    EXPECT_TRUE(numbered_report(OUTPUT_PRINTER, dir, 3));
    EXPECT_STREQ(dir, "R:");
    const auto lines = test::read_crlf_lines(printer_file);
    const std::vector<std::string> want = {"top of page 1", "",       "titles", "-----",
                                           "line 1",        "line 2", "line 3", "",
                                           "the totals",    "<FF>"};
    EXPECT_EQ(lines, want);
}

TEST_F(Printing, OtherKeysRingTheBellAndNLetsItGoOn) {
    char dir[64] = "R:";
    console.key('x');  // printer ready
    // The keys wait from the start and are read as the report polls between lines; ESC opens the
    // question, which 'z' does not answer and 'n' does.
    console.keys({'k', KEY_F1, KEY_ESC_CODE, 'z', 'n'});
    EXPECT_TRUE(numbered_report(OUTPUT_PRINTER, dir, 10));
    // 'k', the two reads of F1 and 'z' at the question.
    EXPECT_EQ(console.bells(), 4);
    const auto lines = test::read_crlf_lines(printer_file);
    ASSERT_EQ(lines.size(), 4u + 10u + 3u);
    EXPECT_EQ(lines[13], "line 10");
}

TEST_F(Printing, TheStopQuestionTakesOnlyYOrN) {
    int error = 0;
    dos::File printer = dos::open_file("PRN", dos::OpenMode::write_text, error);
    ASSERT_TRUE(printer.is_open());
    EXPECT_EQ(check_stop_printing(printer), 0);  // no key waiting: nothing read
    // 'z' and Enter each ring and leave the question open; 'n' answers it with 0, which means go
    // on, and the printer stays open for the next call.
    console.keys({KEY_ESC_CODE, 'z', KEY_ENTER_CODE, 'n'});
    EXPECT_EQ(check_stop_printing(printer), 0);
    EXPECT_EQ(console.bells(), 2);
    EXPECT_EQ(console.text(17, 39, 34), "      Printing continues.         ");
    EXPECT_EQ(console.attr(17, 39), scheme.box_text);
    EXPECT_EQ(console.text(16, 39, 34), std::string(34, ' '));
    EXPECT_EQ(console.text(18, 39, 34), std::string(34, ' '));
    EXPECT_TRUE(printer.is_open());

    console.keys({KEY_ESC_CODE, 'y'});
    // A nonzero answer, the code of ESC, means stop: the function has then ended the page with a
    // form feed and closed the printer itself.
    EXPECT_EQ(check_stop_printing(printer), 27);
    EXPECT_EQ(console.text(17, 39, 34), "      Stop printing, Y or N?      ");
    EXPECT_FALSE(printer.is_open());
    EXPECT_EQ(test::read_bytes(printer_file), "\f");
}

TEST_F(Printing, EscThenYStopsWithAFormFeedAndNoTotals) {
    char dir[64] = "R:";
    console.keys({'x', KEY_ESC_CODE, 'Y'});  // printer ready, then the stop
    // The keys arrive while line 6 is due.
    console.delay_polls(5);
    EXPECT_FALSE(numbered_report(OUTPUT_PRINTER, dir, 20));
    EXPECT_EQ(console.text(17, 36, 37), std::string(37, ' '));
    const auto lines = test::read_crlf_lines(printer_file);
    const std::vector<std::string> want = {"top of page 1", "",       "titles", "-----",  "line 1",
                                           "line 2",        "line 3", "line 4", "line 5", "<FF>"};
    EXPECT_EQ(lines, want);
}

// The report runs to its end, then says that the printout failed, and the
// message is not left pending for a later operation to show as its own.
TEST_F(Printing, ACommandThatStopsReadingIsReportedAtTheEndWithAKey) {
    const auto head_out = drive.host() / "head.out";
    // head leaves after 100 bytes, so later writes go to a pipe that nobody reads and fail.
    const std::string command = "|head -c 100 >" + head_out.string();
    setenv("TALLIVER_PRINTER", command.c_str(), 1);
    char dir[64] = "R:";
    console.key('x');  // printer ready
    console.then([&] {
        EXPECT_EQ(console.text(21, 2, 24), "Device error Write fault");
        EXPECT_EQ(console.attr(21, 2), scheme.error);
        EXPECT_EQ(console.text(22, 2, 45), "Report not complete!  Press a key to continue");
    });
    console.key('x');
    console.delay_polls(1 << 30);  // no key reaches the stop-printing poll
    // 200000 lines come to more than two million bytes, far beyond the 100 that head takes, so the
    // report is still writing after it has gone.
    EXPECT_TRUE(numbered_report(OUTPUT_PRINTER, dir, 200000));
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_TRUE(critical_error_text.empty());
    for (int row : {21, 22}) EXPECT_EQ(console.row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(test::read_bytes(head_out).substr(0, 15), "top of page 1\r\n");
}

TEST_F(Printing, AFinishedPrintoutShowsNoFailureNotice) {
    char dir[64] = "R:";
    console.key('x');
    EXPECT_TRUE(numbered_report(OUTPUT_PRINTER, dir, 100));
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.row(21), std::string(80, ' '));
}

// A name from a disk may hold any byte. Whatever a report writes of it to a
// file or the printer, through putf or through the line appenders, has every
// control byte as "_"; the report's own line ends and form feed stay, and so
// do commas and letters above 7Fh.
bool name_report(int code, char report_dir[64], const char* name) {
    ReportPage page;
    if (!page.begin(code, report_dir, "\\TEST.TLV")) return false;
    // The name passes through a plain, a padded and a single-character conversion, since each has
    // to be cleaned. The newline belongs to the format and is kept.
    page.putf("[%s] [%12s] [%c]\n", name, name, name[0]);
    // The second way to write a line: line_space gives a buffer, put_text adds the cleaned name
    // and returns the new end, and line_done takes that end to know how much was written.
    char* out = page.line_space();
    *out++ = '[';
    out = put_text(out, name);
    *out++ = ']';
    *out++ = '\n';
    page.line_done(out);
    page.finish(page.line + 1, 0, "", "");
    return true;
}

TEST_F(Printing, ControlBytesOfNamesReachFileAndPrinterAsUnderscores) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"A\033[2JB", "A_[2JB"},
        {"\n\f\r\t", "____"},
        {"\177\001\037", "___"},
        {"A,B \202\232\341", "A,B \202\232\341"},
    };
    for (const Case& c : cases) {
        for (int code : {OUTPUT_FILE, OUTPUT_PRINTER}) {
            std::filesystem::remove(printer_file);
            // A new buffer each time, as a file report changes it to the path of its file.
            char dir[64] = "R:";
            console.key('x');  // the device-ready prompt
            ASSERT_TRUE(name_report(code, dir, c.name));
            const std::string shown = c.shown;
            // A control byte becomes one underscore, so lengths do not change and %12s pads by 12
            // minus the length: 6 blanks for "A_[2JB". Names in the table must have at most 12
            // bytes, or this unsigned count would wrap.
            const std::vector<std::string> want = {"[" + shown + "] [" +
                                                       std::string(12 - shown.size(), ' ') + shown +
                                                       "] [" + shown[0] + "]",
                                                   "[" + shown + "]", "<FF>"};
            EXPECT_EQ(test::read_crlf_lines(code == OUTPUT_FILE ? drive.host() / "TEST.TLV"
                                                                : printer_file),
                      want)
                << c.shown << " " << static_cast<char>(code);
        }
    }
}

}  // namespace
}  // namespace talliver
