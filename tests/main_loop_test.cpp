#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "dialogs/inventory_files.h"
#include "platform/host_testing.h"
#include "settings/config_record.h"
#include "shell/config.h"
#include "shell/critical_error.h"
#include "shell/program.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int ESC = KEY_ESC_CODE;
constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";
constexpr const char* CLOSING = "TALLIVER.EXE Version 2.10";

// A command line the program can keep pointers into.
class Args {
public:
    Args(std::initializer_list<const char*> words) : words_(words.begin(), words.end()) {
        for (std::string& w : words_) pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// Every setting given: monochrome, no labels, drive A:, the catalogue in
// C:\INV, no information screens, subdirectory names shown. Start-up then
// asks only for the key at the title screen.
Args six_args() {
    return Args{"talliver", "B", "N", "A", "C:\\INV", "N", "D"};
}

Settings six_arg_settings() {
    Settings s;
    s.display_mode = 'B';
    s.label_option = 'N';
    s.inventory_drive = 'A';
    std::snprintf(s.inventory_path, sizeof s.inventory_path, "C:\\INV");
    s.info_screens = 'N';
    s.subdir_names = 'D';
    return s;
}

Bytes record_bytes(const Settings& s) {
    const ConfigRecord record = encode_config(s);
    return Bytes(record.begin(), record.end());
}

// The title line's first cell: a repaint of the menu writes it again and a
// cleared screen blanks it, so a mark there shows whether either happened.
void mark_menu() {
    write_text("#", 1, 0, scheme.normal);
}
std::string menu_mark(const test::ScriptedConsole& console) {
    return console.text(1, 0, 1);
}

// Two corners of the work frame.
bool frame_drawn(const test::ScriptedConsole& console) {
    return console.text(3, 41, 1) != " " || console.text(15, 72, 1) != " ";
}

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        dos::set_working_folder(drive.host().string());
        Inventory catalogue;
        test::add_directories(catalogue, {{"ALPHA", " ", {"A1      .TXT", "A2      .TXT"}},
                                          {"BETA", " ", {"B1      .DOC"}}});
        renumber(catalogue);
        test::ScriptedConsole console;
        console.key('Y');
        ASSERT_EQ(save_inventory(catalogue, FILE_INV, 1, DISK_INV), Flow::go_on);
        stored_files = drive.bytes("INV/FILE-INV.TLV");
        stored_disks = drive.bytes("INV/DISK-INV.TLV");
        ASSERT_FALSE(stored_files.empty());
    }

    // The whole run on the scripted keys, which it must use up exactly.
    void run(test::ScriptedConsole& console, Args args = six_args()) {
        int status = -1;
        EXPECT_NO_THROW(status = run_program(args.argc(), args.argv()));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(console.keys_left(), 0u);
    }

    bool stored_unchanged() const {
        return drive.bytes("INV/FILE-INV.TLV") == stored_files &&
               drive.bytes("INV/DISK-INV.TLV") == stored_disks;
    }

    std::vector<std::string> stored_catalogue() const {
        test::ScriptedConsole console;
        Inventory inventory;
        int menu_choice = 0;
        EXPECT_EQ(load_inventory(inventory, FILE_INV, DISK_INV, menu_choice), Flow::go_on);
        return test::describe(inventory);
    }

    void expect_closing_screen(const test::ScriptedConsole& console) const {
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            std::string want(80, ' ');
            if (r == 2) want.replace(27, 25, CLOSING);
            EXPECT_EQ(console.row(r), want) << "row " << r;
        }
        EXPECT_EQ(console.attr(2, 27), scheme.normal);
    }

    test::HostDrive drive{
        'C', test::Criticals::shown};  // C:, with CONFIG.TLV at its root (the working folder)
    Bytes stored_files;
    Bytes stored_disks;
};

TEST_F(MainLoop, EscAtTheMenuShutsDownExactlyLikeItemNine) {
    for (int quit : {ESC, int{'9'}}) {
        SCOPED_TRACE(testing::Message() << "quit with " << quit);
        std::filesystem::remove(drive.host() / "CONFIG.TLV");
        test::ScriptedConsole console;
        bool export_offered = false;
        console.key(' ').key(quit).then([&] {
            export_offered = console.text(4, 24, 32) == "Do you want an output delimited ";
        });
        console.key('N');  // no export; nothing changed, so no save question follows
        run(console);
        EXPECT_TRUE(export_offered);
        expect_closing_screen(console);
        EXPECT_EQ(drive.bytes("CONFIG.TLV"), record_bytes(six_arg_settings()));
        EXPECT_TRUE(stored_unchanged());
    }
}

TEST_F(MainLoop, ViewingReportsOnlyWritesTheSettingsButNeverOffersTheSave) {
    test::ScriptedConsole console;
    console.key(' ').then(mark_menu).key('4').type("alpha\r").key('S');
    console.key(' ');  // the end of the screen report
    std::string mark_after;
    std::string help_line;
    console.then([&] {
        mark_after = menu_mark(console);
        help_line = console.text(24, 1, 23);
    });
    console.key('9').key('N');
    run(console);
    // The screen report covered the menu: cleared, then painted afresh.
    EXPECT_EQ(mark_after, "T");
    EXPECT_EQ(help_line, "UP or DOWN arrow moves.");
    EXPECT_EQ(drive.bytes("CONFIG.TLV"), record_bytes(six_arg_settings()));
    EXPECT_TRUE(stored_unchanged());
    expect_closing_screen(console);
}

// The menu stays on the screen as it was after these; the selection goes on
// from it without painting it again.
TEST_F(MainLoop, MenuIsNotRepaintedAfterPrintFileCancelOrEscape) {
    const test::TempTree printer_dir;
    const std::string printer = printer_dir.at("printer.out");
    test::ScopedEnv printer_env("TALLIVER_PRINTER", printer.c_str());
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool frame_erased;  // by the main loop: an entry or a submenu left with ESC
    };
    const Case cases[] = {
        {"printer", {'4', 'A', 'L', 'P', 'H', 'A', '\r', 'P', ' '}, false},
        {"report file", {'4', 'A', 'L', 'P', 'H', 'A', '\r', 'A', ' '}, false},
        {"cancelled output choice", {'4', 'A', 'L', 'P', 'H', 'A', '\r', ESC}, false},
        {"ESC at the disk name", {'4', ESC}, true},
        {"ESC at the file name", {'5', 'S', ESC}, true},
        {"ESC at the by-disk choice", {'1', ESC}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(printer);
        test::ScriptedConsole console;
        console.delay_polls(1 << 20);  // the printout sees no key waiting
        console.key(' ').then(mark_menu);
        for (int k : c.keys) console.key(k);
        std::string mark_after = "?";
        bool frame_after = true;
        console.then([&] {
            mark_after = menu_mark(console);
            frame_after = frame_drawn(console);
        });
        console.key('9').key('N');
        run(console);
        EXPECT_EQ(mark_after, "#");
        EXPECT_EQ(std::filesystem::exists(printer), std::string(c.what) == "printer");
        if (c.frame_erased) {
            EXPECT_FALSE(frame_after);
        }
        EXPECT_TRUE(stored_unchanged());
    }
    EXPECT_TRUE(drive.exists("INV/ONEDISK.TLV"));
}

// The report file name is appended to a scratch copy of the inventory
// directory; the copy is restored before every selection, so a second
// report goes to the same file and not to a name built on the first.
TEST_F(MainLoop, EveryReportFileOfARunLandsInTheInventoryDirectory) {
    test::ScriptedConsole console;
    console.key(' ');
    console.key('4').type("ALPHA\r").key('A').key(' ');
    console.key('4').type("BETA\r").key('A').key(' ');
    console.key('9').key('N');
    run(console);
    EXPECT_EQ(drive.names("INV"), (std::vector<std::string>{"DISK-INV.TLV", "FILE-INV.TLV",
                                                            "FIND-INV.TLV", "ONEDISK.TLV"}));
    const Bytes report = drive.bytes("INV/ONEDISK.TLV");
    const std::string text(report.begin(), report.end());
    EXPECT_NE(text.find("B1      .DOC"), std::string::npos);
    EXPECT_EQ(text.find("A1      .TXT"), std::string::npos);
}

TEST_F(MainLoop, DeletingADiskOffersTheSaveAndTheStoredFilesChange) {
    test::ScriptedConsole console;
    console.key(' ').key('7').type("ALPHA\r").key('N');
    console.key('9').key('N');
    bool save_offered = false;
    console.then([&] {
        save_offered = console.text(4, 24, 40) == "Save new or updated inventory files, Y/N";
    });
    console.key('Y').key(' ');  // save, and the drive is ready
    run(console);
    EXPECT_TRUE(save_offered);
    expect_closing_screen(console);
    EXPECT_FALSE(stored_unchanged());
    EXPECT_EQ(stored_catalogue(), (std::vector<std::string>{"BETA       | |1: B1      .DOC"}));
    EXPECT_EQ(drive.bytes("CONFIG.TLV"), record_bytes(six_arg_settings()));
}

// ESC at the disk name deletes nothing: no save unless an earlier selection
// changed the catalogue, and then the save is still offered.
TEST_F(MainLoop, DeleteLeftWithEscOffersTheSaveOnlyAfterAnEarlierChange) {
    {
        test::ScriptedConsole console;
        console.key(' ').key('7').key(ESC).key('9').key('N');
        run(console);
        EXPECT_TRUE(stored_unchanged());
    }
    test::ScriptedConsole console;
    console.key(' ').key('7').type("BETA\r").key('N');
    console.key('7').key(ESC);
    console.key('9').key('N');
    std::string question;
    console.then([&] { question = console.text(4, 24, 40); }).key('Y').key(' ');
    run(console);
    EXPECT_EQ(question, "Save new or updated inventory files, Y/N");
    EXPECT_EQ(stored_catalogue(),
              (std::vector<std::string>{"ALPHA      | |1: A1      .TXT A2      .TXT"}));
}

// The settings dialog may move the inventory drive and directory; the next
// selection scans the new drive and writes its report files to the new
// directory, and the end of the run stores the new settings.
TEST_F(MainLoop, SettingsDialogChangesReachTheScanAndTheReports) {
    std::filesystem::create_directories(drive.host() / "NEW");
    test::ScriptedConsole console;
    console.key(' ').key('8');
    console.keys({KEY_ENTER_CODE, KEY_ENTER_CODE}).type("c:\\new\r").key('b').key(ESC);
    std::string drive_line;
    console.then([&] { drive_line = console.text(21, 56, 20); });
    console.key('4').type("BETA\r").key('A').key(' ');
    console.key('9');
    RunState run;
    Inventory inventory;
    Args args = six_args();
    ASSERT_EQ(start_up(run, inventory, args.argc(), args.argv()), Flow::go_on);
    EXPECT_NO_THROW(EXPECT_EQ(main_loop(run, inventory), Flow::go_on));
    EXPECT_EQ(drive_line, "Take Inventory on B:");
    EXPECT_STREQ(run.paths.scan_spec, "B:\\*.*");
    EXPECT_STREQ(run.paths.report_dir, "C:\\NEW");
    EXPECT_EQ(run.label_option, 'N');
    EXPECT_TRUE(drive.exists("NEW/ONEDISK.TLV"));
    EXPECT_FALSE(drive.exists("INV/ONEDISK.TLV"));

    console.key('N');
    EXPECT_NO_THROW(shut_down(run, inventory));
    EXPECT_EQ(console.keys_left(), 0u);
    Settings changed = six_arg_settings();
    changed.inventory_drive = 'B';
    std::snprintf(changed.inventory_path, sizeof changed.inventory_path, "C:\\NEW");
    EXPECT_EQ(drive.bytes("CONFIG.TLV"), record_bytes(changed));
    EXPECT_TRUE(stored_unchanged());
}

// The name order is built once and kept until a deletion makes it stale;
// the next report that needs it asks for the sort again.
TEST_F(MainLoop, SortIsAskedOnceAndAgainAfterADeletion) {
    test::ScriptedConsole console;
    int sort_questions = 0;
    auto count_question = [&] {
        if (console.text(5, 43, 23) == "Sorting is required for") ++sort_questions;
    };
    console.key(' ').key('3').then(count_question).key('S').key(ESC);  // sorted, output cancelled
    console.key('3').then(count_question).key(ESC);  // straight to the output choice
    console.key('7').type("ALPHA\r").key('N');
    console.key('3').then(count_question).key('S').key(ESC);
    console.key('9').key('N').key('Y').key(' ');
    run(console);
    EXPECT_EQ(sort_questions, 2);
}

TEST_F(MainLoop, EmptyCatalogueHasNothingToReportAndNothingToDelete) {
    drive.write("INV/FILE-INV.TLV", {});
    drive.write("INV/DISK-INV.TLV", {});
    for (int item : {'1', '2', '3', '4', '5'}) {
        SCOPED_TRACE(static_cast<char>(item));
        test::ScriptedConsole console;
        console.key(' ').then(mark_menu).key(item);
        std::string notice;
        bool frame = true;
        console.then([&] {
            notice = console.text(4, 43, 18) + "|" + console.text(6, 43, 21);
            frame = frame_drawn(console);
        });
        console.key(' ');
        std::string mark_after;
        console.then([&] { mark_after = menu_mark(console); }).key('9');
        run(console);  // an empty catalogue has no export question and no save
        EXPECT_EQ(notice, "Nothing to Report!|Take Inventory First!");
        EXPECT_FALSE(frame);
        EXPECT_EQ(mark_after, "T");  // the menu is painted again afterwards
        expect_closing_screen(console);
    }

    test::ScriptedConsole console;
    console.key(' ').key('7').type("DISK1\r");
    std::string notice;
    bool frame = true;
    console.then([&] {
        notice = console.text(17, 38, 39);
        frame = frame_drawn(console);
    });
    console.key(' ').key('9');
    run(console);
    EXPECT_EQ(notice, "No data to delete, take inventory first");
    EXPECT_FALSE(frame);
    EXPECT_TRUE(drive.bytes("INV/FILE-INV.TLV").empty());
}

TEST_F(MainLoop, SixArgumentsReplaceConfigFiveReadIt) {
    Settings stored = six_arg_settings();
    stored.inventory_drive = 'B';
    stored.subdir_names = 'N';
    drive.write("CONFIG.TLV", record_bytes(stored));

    {
        test::ScriptedConsole console;
        console.key(' ');
        RunState run;
        Inventory inventory;
        Args args = six_args();
        ASSERT_EQ(start_up(run, inventory, args.argc(), args.argv()), Flow::go_on);
        EXPECT_EQ(run.settings.inventory_drive, 'A');
        EXPECT_EQ(run.settings.subdir_names, 'D');
        EXPECT_STREQ(run.paths.scan_spec, "A:\\*.*");
        EXPECT_EQ(run.menu_choice, 0);
        EXPECT_EQ(test::describe(inventory).size(), 2u);
    }
    test::ScriptedConsole console;
    console.key(' ');
    RunState run;
    Inventory inventory;
    Args five{"talliver", "B", "N", "A", "C:\\INV", "N"};
    ASSERT_EQ(start_up(run, inventory, five.argc(), five.argv()), Flow::go_on);
    EXPECT_EQ(run.settings.inventory_drive, 'B');
    EXPECT_EQ(run.settings.subdir_names, 'N');
    EXPECT_STREQ(run.paths.scan_spec, "B:\\*.*");
    EXPECT_EQ(console.keys_left(), 0u);
}

// Short names hold "~" and full stops: a path DOS takes is taken from the
// command line and from CONFIG.TLV alike, and the start-up asks only the
// title key and the new-files notice of a directory with no catalogue yet.
TEST_F(MainLoop, ShortNamePathsAreTakenFromArgumentsAndConfig) {
    struct Case {
        bool from_config;
        const char* path;
        const char* taken;
    };
    for (const Case& c : {Case{false, "C:\\PROGRA~1", "C:\\PROGRA~1"},
                          Case{false, "c:\\progra~1\\inv.dat\\", "C:\\PROGRA~1\\INV.DAT"},
                          Case{true, "C:\\PROGRA~1", "C:\\PROGRA~1"},
                          Case{true, "c:\\docume~1\\my~2.v1\\", "C:\\DOCUME~1\\MY~2.V1"}}) {
        SCOPED_TRACE(c.path);
        Settings stored = six_arg_settings();
        std::snprintf(stored.inventory_path, sizeof stored.inventory_path, "%s", c.path);
        drive.write("CONFIG.TLV", record_bytes(stored));
        test::ScriptedConsole console;
        console.key(' ').key(' ');
        RunState run;
        Inventory inventory;
        Args six{"talliver", "B", "N", "A", c.path, "N", "D"};
        Args five{"talliver"};
        Args& args = c.from_config ? five : six;
        Flow flow = Flow::end_program;
        EXPECT_NO_THROW(flow = start_up(run, inventory, args.argc(), args.argv()));
        EXPECT_EQ(flow, Flow::go_on);
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_STREQ(run.settings.inventory_path, c.taken);
        EXPECT_EQ(std::string(run.paths.file_inv_path), std::string(c.taken) + "\\FILE-INV.TLV");
    }
}

// The first run has no catalogue: the menu comes up on Add/Update, and
// leaving at once asks nothing more and creates no inventory files.
TEST_F(MainLoop, FirstRunOffersAddUpdateAndLeavesNoInventoryFiles) {
    std::filesystem::remove_all(drive.host() / "INV");
    test::ScriptedConsole console;
    console.key(' ').key(' ');  // the title, then "start new files"
    int highlighted_row = -1;
    console.then([&] {
        for (int row = 3; row <= 19; row += 2)
            if (console.attr(row, 1) == scheme.selected) highlighted_row = row;
    });
    console.key(ESC);
    run(console);
    EXPECT_EQ(highlighted_row, 13);
    EXPECT_FALSE(drive.exists("INV"));
    EXPECT_EQ(drive.bytes("CONFIG.TLV"), record_bytes(six_arg_settings()));
    expect_closing_screen(console);
}

// No FILE-INV.TLV and Q at the load prompt: the run ends at once, with
// status 0 and without the shutdown.
TEST_F(MainLoop, QuitAtTheLoadEndsWithoutTheShutdown) {
    std::filesystem::remove(drive.host() / "INV" / "FILE-INV.TLV");
    test::ScriptedConsole console;
    console.key(' ').key('q');
    run(console);
    EXPECT_FALSE(drive.exists("CONFIG.TLV"));
    EXPECT_EQ(console.row(2).find(CLOSING), std::string::npos);
}

TEST(CriticalErrorHandler, ComposesTheDiskAndDeviceTexts) {
    struct Case {
        int code;
        bool disk;
        int drive;
        const char* text;
    };
    const Case cases[] = {
        {0, true, 0, "Disk A: error Write protected disk error"},
        {2, true, 1, "Disk B: error Disk drive not ready"},
        {11, true, 25, "Disk Z: error Read fault"},
        {12, true, 2, "Disk C: error General failure"},
        {13, true, 2, "Disk C: error General failure"},
        {200, true, 0, "Disk A: error General failure"},
        {9, false, 0, "Device error Printer paper out"},
        {10, false, 3, "Device error Write fault"},
        {13, false, 0, "Device error General failure"},
        {0x7fff, false, 0, "Device error General failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << (c.disk ? " on a disk" : " on a device"));
        critical_error_text.clear();
        critical_error_handler(c.code, c.disk, c.drive);
        EXPECT_EQ(critical_error_text, c.text) << c.code;
        EXPECT_LE(critical_error_text.size(), 40u);
    }
    critical_error_text.clear();
}

// The handler is what a failing host call runs: the call fails and the text
// waits for the caller, nothing is shown.
TEST(CriticalErrorHandler, InstalledHookTurnsAFailureIntoTextAndAFailedCall) {
    test::ScriptedConsole console;
    dos::install_critical_error_hook(critical_error_handler);
    critical_error_text.clear();
    EXPECT_EQ(dos::raise_critical_error(dos::CRIT_NOT_READY, true, 0), dos::ERR_CRITICAL);
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    EXPECT_EQ(console.presents(), 0);
    EXPECT_EQ(console.row(0), std::string(80, ' '));
    critical_error_text.clear();
}

// --help and --version answer without a terminal; with six arguments they
// would be settings, so only five or fewer are looked at.
TEST(CommandLine, HelpAndVersionWithFiveOrFewerArguments) {
    auto run_binary = [](const std::string& args, std::string& out) {
        const std::string command =
            std::string("timeout 10 ") + TALLIVER_BINARY + " " + args + " </dev/null 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[512];
        out.clear();
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        return pclose(pipe);
    };
    std::string out;
    EXPECT_EQ(run_binary("--version", out), 0);
    EXPECT_EQ(out, "TALLIVER.EXE Version 2.10\n");
    EXPECT_EQ(run_binary("B N A 'C:\\INV' --version", out), 0);
    EXPECT_EQ(out, "TALLIVER.EXE Version 2.10\n");
    EXPECT_EQ(run_binary("--help", out), 0);
    EXPECT_EQ(out.rfind("Usage: talliver", 0), 0u);
    // Every variable the program and start.sh read, on a screen's width.
    for (const char* name : {"--version", "TALLIVER_DRIVE_A", "TALLIVER_DRIVE_Z", "XDG_CONFIG_HOME",
                             "HOME", "TALLIVER_PRINTER", "PATH", "TALLIVER_MEMORY", "NO_COLOR",
                             "TERM", "LC_CTYPE", "TALLIVER_HOME"})
        EXPECT_NE(out.find(name), std::string::npos) << name;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << out.substr(start, end - start);
}

}  // namespace
}  // namespace talliver
