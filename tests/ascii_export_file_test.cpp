// The export offered at the end of a run, driven through its screens: the
// whole ASCIIFIL.TLV compared byte for byte with expected text in
// tests/data/export/ (CR LF line ends), the selection screen cell by cell,
// and every way out that must leave no file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "export/ascii_export.h"
#include "platform/host_testing.h"
#include "reports/name_order.h"
#include "shell/critical_error.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/report_files.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::ScriptedConsole;
using test::ScriptExhausted;

// Two disks as a scan leaves them and the quit renumbers them: GAMES with an
// empty root and the files in CHESS, WORK with files in the root and in a
// second-level directory below an empty one. Names repeat across disks, sizes
// reach a million, attributes include archive only and 0.
void fill_catalogue(Inventory& inv) {
    test::add_dir(inv, "GAMES", " ", 1457664, "Chess and cards", "01/15/90");
    DiskEntry* chess = test::add_dir(inv, "GAMES", "CHESS", 1457664, "Chess and cards", "01/15/90");
    test::add_file(inv, chess, "README  .TXT", 12, " 1/15/90", " 9:30a", 0x27);
    test::add_file(inv, chess, "CHESS   .EXE", 1000000, " 1/15/90", " 9:30a", 0x20);
    test::add_file(inv, chess, "CHESS   .DAT", 999999, " 1/15/90", " 9:30a", 0x23);
    DiskEntry* root = test::add_dir(inv, "WORK", " ", 362496, "Letters and notes", "03/07/89");
    test::add_file(inv, root, "README  .TXT", 77, " 3/05/89", "12:00a", 0x21);
    test::add_file(inv, root, "AUTOEXEC.BAT", 128, " 3/05/89", "12:00a", 0x20);
    test::add_dir(inv, "WORK", "LETTERS", 362496, "Letters and notes", "03/07/89");
    DiskEntry* old =
        test::add_dir(inv, "WORK", "LETTERS\\OLD", 362496, "Letters and notes", "03/07/89");
    test::add_file(inv, old, "LETTER  .DOC", 5, "12/31/88", "11:59p", 0x00);
    renumber(inv);
}

std::string expected_bytes(const char* name) {
    std::string bytes;
    for (const std::string& line : test::read_expected(std::string("export/") + name))
        bytes += line + "\r\n";
    return bytes;
}

class ExportFile : public ::testing::Test {
protected:
    void SetUp() override {
        dos::install_critical_error_hook(critical_error_handler);
        critical_error_text.clear();
        open_error_text.clear();
        fill_catalogue(inventory);
    }
    void TearDown() override { dos::install_critical_error_hook(nullptr); }

    std::filesystem::path export_file() const { return drive.host() / "ASCIIFIL.TLV"; }
    void offer(const char* inventory_dir) {
        offer_export(inventory, inventory_dir, export_written, name_order_valid);
    }

    ScriptedConsole console;
    test::HostDrive drive{'R'};
    Inventory inventory;
    int export_written = 0;
    int name_order_valid = 0;
};

// The keys of one whole export: Y to the question, the selection letters,
// ESC, Sort, a key at the drive prompt.
struct FileCase {
    const char* letters;
    const char* expected;
};

TEST_F(ExportFile, WholeFilesForTheSelections) {
    const FileCase cases[] = {
        {"", "default.txt"},                         // twelve fields, eleven in the root
        {"YYNNNNNNNNNN", "disk_and_date.txt"},       // directory lines, empty ones skipped
        {"NNYYNNYNNNYN", "widths.txt"},              // 10, 7, 6 widening, 4
        {"NNNNNYNNNYNN", "name_and_attribute.txt"},  // 20h and 0 as blanks
        {"NNYYNNNNNNYY", "directory_numbers.txt"},   // the root's line ends in its blank
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.expected);
        std::filesystem::remove(export_file());
        name_order_valid = 0;
        export_written = 0;
        console.key('y').type(c.letters).key(KEY_ESC_CODE).type("sx");
        offer(drive.dos_root().c_str());
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(test::read_bytes(export_file()), expected_bytes(c.expected));
        EXPECT_EQ(export_written, 1);
        EXPECT_EQ(name_order_valid, 1);
        EXPECT_EQ(console.text(5, 24, 33), std::string(33, ' '));
        EXPECT_TRUE(critical_error_text.empty());
    }
}

// With the order already current the sort is not offered again; a directory
// path of the inventory is used as it is.
TEST_F(ExportFile, CurrentOrderAndASubdirectory) {
    std::filesystem::create_directory(drive.host() / "INV");
    ASSERT_TRUE(build_name_order(inventory));
    name_order_valid = 1;
    console.key('Y').key(KEY_ESC_CODE).key(KEY_ENTER_CODE);
    const std::string dir = drive.dos_root() + "\\INV";
    offer(dir.c_str());
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(test::read_bytes(drive.host() / "INV" / "ASCIIFIL.TLV"),
              expected_bytes("default.txt"));
}

TEST_F(ExportFile, TheQuestionAndTheDrivePrompt) {
    console.key('x').key('Y').key(KEY_ESC_CODE).key('S');
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.bells(), 1);
    EXPECT_EQ(console.text(4, 24, 32), "Be sure the disk drive is ready ");
    EXPECT_EQ(console.text(5, 24, 32), "(drive R:) for the ASCII file.  ");
    EXPECT_EQ(console.text(6, 24, 32), "Press a key when drive is ready.");
    EXPECT_FALSE(std::filesystem::exists(export_file()));
    EXPECT_EQ(export_written, 1);
}

TEST_F(ExportFile, NoAndEscapeAtTheQuestionWriteNothing) {
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.text(4, 24, 32), "Do you want an output delimited ");
    EXPECT_EQ(console.text(5, 24, 32), "ASCII file for possible input   ");
    EXPECT_EQ(console.text(6, 24, 32), "into another program - Y or N?  ");
    EXPECT_EQ(console.attr(4, 24), scheme.box_text);
    for (int key : {int{'n'}, int{'N'}, KEY_ESC_CODE}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        ScriptedConsole answer;
        answer.key(key);
        offer(drive.dos_root().c_str());
        EXPECT_EQ(answer.keys_left(), 0u);
        EXPECT_EQ(answer.row(5), std::string(80, ' '));
        EXPECT_EQ(export_written, 0);
        EXPECT_EQ(name_order_valid, 0);
        EXPECT_FALSE(std::filesystem::exists(export_file()));
    }
}

TEST_F(ExportFile, CancelAtTheSortWritesNothing) {
    console.key('Y').key(KEY_ESC_CODE).key('c');
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.text(4, 4, 17), "ASCII output file");
    EXPECT_EQ(console.text(5, 4, 52), "A sort is required for ASCII output files which need");
    EXPECT_EQ(console.text(6, 4, 21), "a file name sequence.");
    // The notice waits for its key, then the offer ends.
    ScriptedConsole again;
    again.key('Y').key(KEY_ESC_CODE).key('C').key('x');
    export_written = 0;
    offer(drive.dos_root().c_str());
    EXPECT_EQ(again.keys_left(), 0u);
    EXPECT_EQ(export_written, 1);
    EXPECT_EQ(name_order_valid, 0);
    EXPECT_FALSE(std::filesystem::exists(export_file()));
}

TEST_F(ExportFile, QuitAtTheCriticalRetryWritesNothing) {
    dos::unmap_drive('R');
    console.key('Y').key(KEY_ESC_CODE).key('S').key('x').key('x');
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.text(12, 10, 34), "Disk R: error Disk drive not ready");
    EXPECT_EQ(console.attr(12, 10), scheme.error);
    EXPECT_EQ(console.text(13, 10, 48), "Enter Q to quit trying, another key to try again");

    // A key tries again (and fails again); q gives up.
    ScriptedConsole again;
    again.key('Y').key(KEY_ESC_CODE).key('S').key('x').key('x').key('q');
    offer(drive.dos_root().c_str());
    EXPECT_EQ(again.keys_left(), 0u);
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_EQ(export_written, 1);
    EXPECT_FALSE(std::filesystem::exists(export_file()));
}

// A directory where the file should go: an ordinary open error, retried
// until ESC or Q.
TEST_F(ExportFile, EscapeAtTheOrdinaryRetryWritesNothing) {
    std::filesystem::create_directory(export_file());
    console.key('Y').key(KEY_ESC_CODE).key('S').key('x');
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.text(4, 24, 33), "Permission denied                ");
    EXPECT_EQ(console.attr(4, 24), scheme.error);
    EXPECT_EQ(console.text(5, 24, 32), "drive R, press a key to try     ");
    EXPECT_EQ(console.text(6, 24, 33), "again or ESC to cancel.          ");

    for (int key : {KEY_ESC_CODE, int{'q'}}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        ScriptedConsole again;
        again.key('Y').key(KEY_ESC_CODE).key('S').key('x').key('x').key(key);
        offer(drive.dos_root().c_str());
        EXPECT_EQ(again.keys_left(), 0u);
        for (int row : {4, 5, 6}) EXPECT_EQ(again.text(row, 24, 33), std::string(33, ' ')) << row;
        EXPECT_TRUE(open_error_text.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(export_file()));
}

// On a first run the inventory directory does not exist yet: it is made.
TEST_F(ExportFile, AMissingInventoryDirectoryIsMade) {
    const std::string dir = drive.dos_root() + "\\NEW\\INV";
    console.key('Y').key(KEY_ESC_CODE).type("Sx");
    offer(dir.c_str());
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(test::read_bytes(drive.host() / "NEW" / "INV" / "ASCIIFIL.TLV"),
              expected_bytes("default.txt"));
}

// ---- The selection screen --------------------------------------------------------

const char* const FIELD_TEXTS[12] = {
    "Disk name (volume label), 11 characters",
    "Date inventory taken, 8 characters",
    "Disk free space remaining, 10 characters",
    "Number of files on disk, 7 characters",
    "Disk description, 30 characters",
    "File name, 12 characters (xxxxxxxx.xxx)",
    "File size, 6 characters",
    "File date created, 8 characters",
    "File time created, 6 characters",
    "File attribute (special attributes only), 1 character",
    "Disk/Subdirectory number, 4 characters",
    "Subdirectory name, up to 63 characters maximum",
};

TEST_F(ExportFile, SelectionScreenTexts) {
    console.key('Y');
    EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
    EXPECT_EQ(console.text(0, 0, 62),
              "These data fields are availabe for the output ASCII disk file:");
    EXPECT_EQ(console.text(1, 4, 71),
              "Answer Y or N for each data field to indicate the data fields you want.");
    EXPECT_EQ(console.text(2, 4, 39), "Use ESC key when done changing choices.");
    EXPECT_EQ(console.text(3, 4, 48), "Use ENTER (return) key or down arrow to advance.");
    EXPECT_EQ(console.attr(0, 0), scheme.normal);
    for (int n = 0; n < 12; ++n) {
        const std::string text = FIELD_TEXTS[n];
        EXPECT_EQ(console.row(n + 5), "Y " + text + std::string(78 - text.size(), ' ')) << n;
        EXPECT_EQ(console.attr(n + 5, 0), scheme.selected) << n;
        EXPECT_EQ(console.attr(n + 5, 2), scheme.normal) << n;
    }
    // The question's lines are gone, the cursor waits on the first letter.
    EXPECT_EQ(console.row(4), std::string(80, ' '));
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_col(), 0);
}

// Keys given on the selection screen, the field the cursor waits on after
// them, the letters shown, and the bells rung.
struct SelectionCase {
    std::vector<int> keys;
    int cursor_field;
    const char* letters;
    int bells;
};

TEST_F(ExportFile, SelectionScreenKeys) {
    const SelectionCase cases[] = {
        {{'n'}, 1, "NYYYYYYYYYYY", 0},
        {{'n', 'Y', 'N'}, 3, "NYNYYYYYYYYY", 0},
        {{KEY_ENTER_CODE, KEY_DOWN}, 2, "YYYYYYYYYYYY", 0},
        {{KEY_DOWN, KEY_UP}, 1, "YYYYYYYYYYYY", 1},  // up is refused
        {{KEY_UP, 'x', '1', KEY_F1}, 0, "YYYYYYYYYYYY", 4},
        {{'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N'}, 0, "NNNNNNNNNNNN", 0},
        {{'N', KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
          KEY_DOWN, KEY_DOWN, 'n', 'y'},
         1,
         "YYYYYYYYYYYN",
         0},  // wraps after the twelfth field
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.letters);
        ScriptedConsole keys;
        keys.key('Y');
        for (int key : c.keys) keys.key(key);
        EXPECT_THROW(offer(drive.dos_root().c_str()), ScriptExhausted);
        std::string letters;
        for (int n = 0; n < 12; ++n) {
            letters += keys.text(n + 5, 0, 1);
            EXPECT_EQ(keys.attr(n + 5, 0), scheme.selected);
        }
        EXPECT_EQ(letters, c.letters) << c.letters;
        EXPECT_EQ(keys.cursor_row(), c.cursor_field + 5) << c.letters;
        EXPECT_EQ(keys.cursor_col(), 0);
        EXPECT_EQ(keys.bells(), c.bells) << c.letters;
    }
}

// ESC ends the selection wherever the cursor is, and the file carries what
// the screen showed.
TEST_F(ExportFile, EscapeEndsTheSelectionWithWhatItShows) {
    console.type("YY").key(KEY_UP).type("Ynnnnnnnnnn").key(KEY_ESC_CODE).type("Sx");
    offer(drive.dos_root().c_str());
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.bells(), 1);
    EXPECT_EQ(test::read_bytes(export_file()), expected_bytes("disk_and_date.txt"));
}

}  // namespace
}  // namespace talliver
