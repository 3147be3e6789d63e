#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "platform/host_testing.h"
#include "shell/config.h"
#include "shell/config_dialog.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr int ENTER = KEY_ENTER_CODE;
constexpr int ESC = KEY_ESC_CODE;

// The dialog changes the settings and the paths built from them together, so a test keeps both to
// see that they still agree.
struct DialogRun {
    Settings settings;
    RunPaths paths;
};

// The copy calls write no terminating zero, so the strings end correctly only because the rest of
// each array is already zero. The counts must match the text: "B:\FILE-INV.TLV" is 3 + 12 = 15
// characters. The subdirectory setting is left at zero, as if it had never been answered.
DialogRun stored_run() {
    DialogRun run;
    run.settings.display_mode = 'C';
    run.settings.label_option = 'N';
    run.settings.inventory_drive = 'A';
    std::string("B:").copy(run.settings.inventory_path, 2);
    run.settings.info_screens = 'N';
    std::string("B:").copy(run.paths.inventory_dir, 2);
    std::string("B:\\FILE-INV.TLV").copy(run.paths.file_inv_path, 15);
    std::string("B:\\DISK-INV.TLV").copy(run.paths.disk_inv_path, 15);
    return run;
}

void run_dialog(DialogRun& run) {
    config_update_dialog(run.settings, run.paths.inventory_dir, run.paths.file_inv_path,
                         run.paths.disk_inv_path);
}

TEST(ConfigDialog, EnterOnEveryLineWalksAllSixAndChangesNothing) {
    test::ScriptedConsole console;
    // One ENTER for each of the six lines. The sixth ends the dialog by itself, so no ESC is
    // needed.
    console.keys({ENTER, ENTER, ENTER, ENTER, ENTER, ENTER});
    DialogRun run = stored_run();
    run_dialog(run);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.bells(), 0);

    EXPECT_EQ(console.text(0, 27, 25), "Configuration File Update");
    EXPECT_EQ(console.text(23, 8, 62),
              "Use ENTER to move (down only) to next selection, ESC to cancel");
    // Colours are compared with the scheme in force rather than with fixed numbers, so the test
    // does not depend on which scheme the console starts with.
    EXPECT_EQ(console.attr(23, 8), scheme.hint);
    // Each choice letter stands on the last blank of the text before it.
    EXPECT_EQ(console.text(3, 0, 59),
              "Color      C for Color or B for black & white or monochrome");
    EXPECT_EQ(console.text(5, 0, 34), "N Info Screens on Startup - Y or N");
    EXPECT_EQ(console.text(6, 5, 43), "(This change will start with the next run.)");
    EXPECT_EQ(console.text(9, 5, 3), "B: ");
    // The path field is 52 columns wide, and the blank after the underscores proves that it stops
    // there. The current path stands apart from it on row 9.
    EXPECT_EQ(console.text(11, 5, 53), std::string(52, '_') + " ");
    EXPECT_EQ(console.text(16, 0, 45), "A Drive for Taking Inventory -  A, B, C, etc.");
    EXPECT_EQ(console.text(19, 0, 37), "N Volume Label Change Option - Y or N");
    // The stored value is zero here, yet the line shows N.
    EXPECT_EQ(console.text(21, 0, 54), "N Report Subdirectory Names (hard disk users) - Y or N");

    struct Mark {
        int row, col, attr;
    };
    // Samples single cells where the colour changes: the current value in column 0, the letters
    // that may be typed, and plain text beside them. On row 3 the C of "C for Color" is in column
    // 11 and the B in column 26, while column 12 is the blank after the C and must be back to
    // normal.
    for (Mark m :
         {Mark{3, 0, scheme.selected}, Mark{3, 5, scheme.normal}, Mark{3, 11, scheme.accent},
          Mark{3, 26, scheme.accent}, Mark{3, 12, scheme.normal}, Mark{5, 0, scheme.selected},
          Mark{5, 28, scheme.accent}, Mark{5, 33, scheme.accent}, Mark{11, 5, scheme.selected},
          Mark{16, 0, scheme.selected}, Mark{19, 31, scheme.accent}, Mark{19, 36, scheme.accent},
          Mark{21, 0, scheme.selected}, Mark{21, 48, scheme.accent}, Mark{21, 53, scheme.accent}})
        EXPECT_EQ(console.attr(m.row, m.col), m.attr) << m.row << "," << m.col;

    EXPECT_EQ(run.settings.display_mode, 'C');
    EXPECT_STREQ(run.settings.inventory_path, "B:");
    EXPECT_STREQ(run.paths.file_inv_path, "B:\\FILE-INV.TLV");
    // Passing the line with ENTER must not turn the unanswered zero into the N that was displayed.
    EXPECT_EQ(run.settings.subdir_names, 0);
}

TEST(ConfigDialog, EscEndsAtOnceAndKeepsWhatWasChanged) {
    test::ScriptedConsole console;
    // An accepted letter changes the value but stays on its line; only ENTER moves down. That is
    // why row 5 is still blank after the b.
    console.keys({'b', ESC});
    DialogRun run = stored_run();
    run_dialog(run);
    EXPECT_EQ(run.settings.display_mode, 'B');
    EXPECT_EQ(console.text(3, 0, 9), "Non-Color");
    EXPECT_EQ(console.row(5), std::string(80, ' ')) << "later lines are not drawn";
    EXPECT_EQ(console.row(21), std::string(80, ' '));

    test::ScriptedConsole second;
    // The x answers neither Y nor N, so it rings the bell and leaves the Y typed before it in
    // place.
    second.keys({ENTER, 'y', 'x', ESC});
    DialogRun info = stored_run();
    run_dialog(info);
    EXPECT_EQ(info.settings.info_screens, 'Y');
    EXPECT_EQ(second.bells(), 1);
    EXPECT_EQ(second.text(5, 0, 1), "Y");
    EXPECT_EQ(second.row(8), std::string(80, ' '));
}

TEST(ConfigDialog, PathDriveLabelAndSubdirectoryChanges) {
    test::ScriptedConsole console;
    console.keys({ENTER, ENTER});
    console.type("c:\\data\\").key(ENTER);
    // The drive line goes on taking letters until ENTER, and the last accepted one, j, is what
    // stays. The q on the last line is no valid answer and accounts for one of the two bells.
    console.keys({'k', 'g', 'j', ENTER, 'y', ENTER, 'q', 'y', ESC});
    DialogRun run = stored_run();
    run_dialog(run);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.bells(), 2);
    // The typed path is put in capitals and loses its closing backslash, so joining a file name to
    // it gives exactly one.
    EXPECT_STREQ(run.settings.inventory_path, "C:\\DATA");
    EXPECT_STREQ(run.paths.inventory_dir, "C:\\DATA");
    EXPECT_STREQ(run.paths.file_inv_path, "C:\\DATA\\FILE-INV.TLV");
    EXPECT_STREQ(run.paths.disk_inv_path, "C:\\DATA\\DISK-INV.TLV");
    EXPECT_EQ(run.settings.inventory_drive, 'J');
    EXPECT_EQ(run.settings.label_option, 'Y');
    // A yes to subdirectory names is stored as D, although the screen shows Y.
    EXPECT_EQ(run.settings.subdir_names, 'D');
    EXPECT_EQ(console.text(16, 0, 1), "J");
    EXPECT_EQ(console.text(21, 0, 1), "Y");
}

TEST(ConfigDialog, EscOrEnterInThePathFieldKeepsThePathAndGoesOn) {
    for (int key : {ESC, ENTER}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        test::ScriptedConsole console;
        // Key 8 is the backspace, which empties the field again after the x. ESC in the path field
        // leaves only that field, so the c still reaches the drive line and a second ESC is needed
        // to end the dialog.
        console.keys({ENTER, ENTER, 'x', 8, key, 'c', ESC});
        DialogRun run = stored_run();
        run_dialog(run);
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_STREQ(run.settings.inventory_path, "B:");
        EXPECT_STREQ(run.paths.inventory_dir, "B:");
        EXPECT_STREQ(run.paths.file_inv_path, "B:\\FILE-INV.TLV");
        EXPECT_EQ(run.settings.inventory_drive, 'C');
        // The label line was never reached, which shows that the last ESC was taken on the drive
        // line.
        EXPECT_EQ(console.row(19), std::string(80, ' '));
    }
}

TEST(ConfigDialog, PathWithoutADriveIsRefusedAndAskedAgain) {
    test::HostDrive drive{'C', test::Criticals::shown};
    dos::map_drive('D', drive.host().string());
    test::ScriptedConsole console;
    console.keys({ENTER, ENTER});
    // The script stops right after the refusal, so the exception freezes the screen with the
    // notice still on it.
    console.type("\\x\r");
    EXPECT_THROW(
        {
            DialogRun run = stored_run();
            run_dialog(run);
        },
        test::ScriptExhausted);
    // Only the first 34 characters are compared, hence the cut word at the end.
    EXPECT_EQ(console.text(15, 5, 34), "The path must begin with a drive l");
    EXPECT_EQ(console.text(11, 5, 3), "___");

    test::ScriptedConsole again;
    again.keys({ENTER, ENTER});
    // The second answer names a drive mapped above, so it is accepted, and the notice on row 15
    // must go.
    again
        .type("\\x\r"
              "d:\r")
        .key(ESC);
    DialogRun run = stored_run();
    run_dialog(run);
    EXPECT_STREQ(run.settings.inventory_path, "D:");
    EXPECT_STREQ(run.paths.file_inv_path, "D:\\FILE-INV.TLV");
    EXPECT_EQ(again.row(15), std::string(80, ' '));

    // Giving the change up after a refusal keeps the path and takes the
    // notice away as well.
    for (int key : {ESC, ENTER}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        test::ScriptedConsole given_up;
        given_up.keys({ENTER, ENTER});
        // The first key gives up the path change and the ESC after it ends the dialog from the
        // drive line.
        given_up.type("\\x\r").keys({key, ESC});
        DialogRun kept = stored_run();
        run_dialog(kept);
        EXPECT_EQ(given_up.keys_left(), 0u);
        EXPECT_STREQ(kept.settings.inventory_path, "B:");
        EXPECT_STREQ(kept.paths.file_inv_path, "B:\\FILE-INV.TLV");
        EXPECT_EQ(given_up.row(15), std::string(80, ' ')) << key;
    }
}

TEST(ConfigDialog, NoSubdirectoryAnswerStoresN) {
    test::ScriptedConsole console;
    // Five ENTERs lead to the sixth line. An explicit n is stored as N, unlike a line passed over,
    // which keeps its old value.
    console.keys({ENTER, ENTER, ENTER, ENTER, ENTER, 'n', ENTER});
    DialogRun run = stored_run();
    run.settings.subdir_names = 'D';
    run_dialog(run);
    EXPECT_EQ(run.settings.subdir_names, 'N');
}

// A new path on a drive that is not ready, or on one whose disk cannot be
// read, is refused on the row of the A-to-M refusal with the drive's error,
// and for a drive that nothing maps how to map it (a mapped one names the
// place it is mapped to when that is missing); the path is asked again, and
// a path taken or the change given up takes the notice away without a trace.
TEST(ConfigDialog, PathOnADriveThatIsNotReadyIsRefusedAndAskedAgain) {
    test::HostDrive drive{'C', test::Criticals::shown};  // C:
    dos::unmap_drive('D');
    drive.write("NOTFAT.IMG", std::vector<unsigned char>(4096, 0xF6));
    dos::map_drive('E', (drive.host() / "NOTFAT.IMG").string());
    dos::map_drive('F', "/gone");
    struct Case {
        const char* typed;
        std::string refusal;
    };
    const Case cases[] = {
        {"d:\\nope\r", "Disk D: error Disk drive not ready; map it: TALLIVER_DRIVE_D=/some/dir"},
        {"e:\r", "Disk E: error General failure"},
        {"f:\r", "Disk F: error /gone: No such file or directory"},
    };
    for (const Case& c : cases) {
        for (bool give_up : {false, true}) {
            SCOPED_TRACE(std::string(c.typed) + (give_up ? " given up" : " then C:"));
            test::ScriptedConsole console;
            console.keys({ENTER, ENTER}).type(c.typed);
            std::string refused, field;
            int attr = 0;
            console.then([&] {
                refused = console.text(15, 0, 80);
                attr = console.attr(15, 5);
                field = console.text(11, 5, 52);
            });
            if (give_up)
                console.key(ESC);
            else
                console.type("c:\\\r");
            console.key(ESC);
            DialogRun run = stored_run();
            run_dialog(run);
            EXPECT_EQ(console.keys_left(), 0u);
            EXPECT_EQ(refused, "     " + c.refusal + std::string(75 - c.refusal.size(), ' '));
            EXPECT_EQ(attr, scheme.error);
            EXPECT_EQ(field, std::string(52, '_'));
            EXPECT_EQ(console.row(15), std::string(80, ' '));
            EXPECT_STREQ(run.settings.inventory_path, give_up ? "B:" : "C:");
            EXPECT_STREQ(run.paths.file_inv_path,
                         give_up ? "B:\\FILE-INV.TLV" : "C:\\FILE-INV.TLV");
            EXPECT_TRUE(critical_error_text.empty());
        }
    }
}

}  // namespace
}  // namespace talliver
