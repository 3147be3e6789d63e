#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "platform/host_testing.h"
#include "settings/config_record.h"
#include "shell/config.h"
#include "tests/support/host_drive.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

// Copies at most 63 characters of the path. The copy adds no terminator, so the string ends at a
// zero already present in the new Settings.
Settings make_settings(char display, char label, char drive, std::string_view path, char info,
                       char subdir) {
    Settings s;
    s.display_mode = display;
    s.label_option = label;
    s.inventory_drive = drive;
    path.copy(s.inventory_path, std::min<std::size_t>(path.size(), 63));
    s.info_screens = info;
    s.subdir_names = subdir;
    return s;
}

// Builds the record without the encoder under test. The braces zero the whole array, so byte 69
// and the bytes after the path need no code. The path is not cut here: it must fit into the 65
// bytes from 3 to 67.
ConfigRecord expected_record(char display, char label, char drive, std::string_view path, char info,
                             char subdir) {
    ConfigRecord r{};
    r[0] = static_cast<std::uint8_t>(display);
    r[1] = static_cast<std::uint8_t>(label);
    r[2] = static_cast<std::uint8_t>(drive);
    for (std::size_t i = 0; i < path.size(); ++i) r[3 + i] = static_cast<std::uint8_t>(path[i]);
    r[68] = static_cast<std::uint8_t>(info);
    r[70] = static_cast<std::uint8_t>(subdir);
    return r;
}

// The drives that typed paths name, all on one fresh folder, with the
// critical-error handler that gives a drive that is not ready its text.
struct ReadyDrives {
    // The drive member is initialised before this body runs, although it is declared below, so its
    // folder already exists when the letters are mapped to it.
    explicit ReadyDrives(std::string_view letters) {
        for (char letter : letters) dos::map_drive(letter, drive.host().string());
    }
    test::HostDrive drive{'C', test::Criticals::shown};
};

// A console that keeps a copy of the screen each time the program asks for a
// key, so that a test can tell in which order the questions came.
class RecordingConsole final : public Console {
public:
    // Attaches itself and remembers the console it displaces. The scheme and the screen are reset
    // because they outlive a single test, and earlier text would spoil the recorded copies.
    explicit RecordingConsole(std::string_view keys) : keys_(keys.begin(), keys.end()) {
        previous_ = attach_console(this);
        scheme = MONO_SCHEME;
        screen_model() = ScreenModel{};
    }
    // Puts the former console back, so the program is not left with a pointer to a destroyed
    // object.
    ~RecordingConsole() override { attach_console(previous_); }

    // Nothing needs drawing: the copy is taken in wait_key, which gets the same model.
    void present(const ScreenModel&) override {}
    // Copies the screen before handing out the key, so screens[n] shows the question that key n
    // answers. The check for an empty script comes first, which keeps the number of copies equal
    // to the number of keys delivered. The cast keeps characters above 127 from becoming negative
    // key codes.
    int wait_key(const ScreenModel& model) override {
        if (keys_.empty()) throw test::ScriptExhausted();
        screens.push_back(model);
        int key = static_cast<unsigned char>(keys_.front());
        keys_.pop_front();
        return key;
    }
    bool key_ready(const ScreenModel&) override { return !keys_.empty(); }
    void bell() override { ++bells; }

    std::vector<ScreenModel> screens;
    int bells = 0;
    std::size_t keys_left() const { return keys_.size(); }

private:
    std::deque<char> keys_;
    Console* previous_ = nullptr;
};

TEST(ConfigRecord, EncodesTheSeventyOneBytesExactly) {
    const Settings s = make_settings('C', 'Y', 'A', "B:\\", 'N', 'D');
    EXPECT_EQ(encode_config(s), expected_record('C', 'Y', 'A', "B:\\", 'N', 'D'));
    Settings first_run = make_settings('B', 'N', 'A', "C:\\DATA", 'Y', 0);
    const ConfigRecord r = encode_config(first_run);
    EXPECT_EQ(r.size(), 71u);
    // Byte 69 carries no setting and must be written as zero, and so must an unanswered
    // subdirectory value.
    EXPECT_EQ(r[69], 0);
    EXPECT_EQ(r[70], 0);
}

TEST(ConfigRecord, DecodesWhatItEncodesAndSurvivesDamagedRecords) {
    // 63 characters is the longest path that comes back whole.
    const Settings s = make_settings('B', 'N', 'F', std::string(63, 'X'), 'Y', 'N');
    const ConfigRecord r = encode_config(s);
    const Settings back = decode_config(r);
    EXPECT_EQ(std::string(back.inventory_path), std::string(63, 'X'));
    EXPECT_EQ(back.inventory_drive, 'F');
    EXPECT_EQ(back.subdir_names, 'N');

    // No terminator anywhere in the path field: its first 63 characters.
    std::array<std::uint8_t, 71> full;
    full.fill('Q');
    EXPECT_EQ(std::string(decode_config(full).inventory_path), std::string(63, 'Q'));

    // A short file: the missing bytes read as zero.
    const std::uint8_t short_file[] = {'C', 'Y', 'B', 'A', ':'};
    const Settings partial = decode_config(short_file);
    EXPECT_EQ(partial.display_mode, 'C');
    EXPECT_EQ(std::string(partial.inventory_path), "A:");
    EXPECT_EQ(partial.info_screens, 0);
    // An empty record is the extreme case of a short file: it decodes to zeros instead of failing.
    EXPECT_EQ(decode_config({}).display_mode, 0);
}

TEST(SettingsArguments, SixArgumentsGiveTheSettingsFiveAreIgnored) {
    // The count of 8 includes the program name and one argument too many. The six in the middle
    // are used in the order display, label, drive, path, information screens, subdirectory names,
    // and the seventh is ignored.
    const char* six[] = {"talliver", "c", "y", "a", "b:", "y", "d", "extra"};
    Settings s;
    ASSERT_TRUE(settings_from_arguments(8, const_cast<char**>(six), s));
    // The letters are taken over as typed; capitals come only with the start-up below.
    EXPECT_EQ(s.display_mode, 'c');
    EXPECT_EQ(std::string(s.inventory_path), "b:");

    // Through the start-up: colour, label Y, drive A, path B:, screens and names on.
    test::ScriptedConsole console;
    console.type(" "
                 "  ");  // title screen, then the two information pages
    RunPaths paths;
    EXPECT_EQ(startup_setup(s, paths), 'Y');
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(s.display_mode, 'C');
    EXPECT_EQ(scheme.normal, COLOR_SCHEME.normal);
    EXPECT_EQ(s.inventory_drive, 'A');
    EXPECT_EQ(std::string(s.inventory_path), "B:");
    EXPECT_EQ(s.info_screens, 'Y');
    EXPECT_EQ(s.subdir_names, 'D');
    EXPECT_STREQ(paths.file_inv_path, "B:\\FILE-INV.TLV");
    EXPECT_STREQ(paths.scan_spec, "A:\\*.*");

    Settings untouched = make_settings('B', 'N', 'C', "C:\\X", 'N', 0);
    const char* five[] = {"talliver", "c", "y", "a", "b:", "y"};
    // A count of 6 is the program name and five arguments. Nothing may be taken over from an
    // incomplete set.
    EXPECT_FALSE(settings_from_arguments(6, const_cast<char**>(five), untouched));
    EXPECT_EQ(std::string(untouched.inventory_path), "C:\\X");
}

TEST(StartupSetup, FirstRunAsksEveryQuestionInOrder) {
    test::ColourTerminal colour_terminal;
    ReadyDrives drives("B");
    // Title, colour (y), information screens (n), path, drive (G refused, a),
    // volume-label option (x refused, n).
    RecordingConsole console(std::string(" ") + "y" + "n" + "b:\\\r" + "ga" + "xn");
    Settings s;
    // X is neither C nor B, so the colour question has to be asked.
    s.display_mode = 'X';
    RunPaths paths;
    EXPECT_EQ(startup_setup(s, paths), 'N');
    EXPECT_EQ(console.keys_left(), 0u);
    // One bell for the refused g and one for the refused x.
    EXPECT_EQ(console.bells, 2);

    ASSERT_EQ(console.screens.size(), 11u);
    EXPECT_EQ(console.screens[0].text(2, 27, 25), "TALLIVER.EXE Version 2.10");
    EXPECT_EQ(console.screens[1].text(7, 0, 40), "Are you using a color monitor, Y or N? _");
    EXPECT_EQ(console.screens[2].text(16, 3, 50),
              "Do you want to see the information screens, Y/N? _");
    // An answered question is wiped before the next one appears.
    EXPECT_EQ(console.screens[2].text(7, 0, 40), std::string(40, ' '));
    EXPECT_EQ(console.screens[3].text(4, 3, 62),
              "Enter the path for storing the inventory files (B:, C:\\DATA): ");
    EXPECT_EQ(console.screens[3].text(16, 3, 20), std::string(20, ' '));
    EXPECT_EQ(console.screens[7].text(10, 3, 54),
              "Enter the disk drive for taking inventory (A, B, C): _");
    EXPECT_EQ(console.screens[9].text(13, 3, 68),
              "There is an option to change disk volume labels.  If you choose this");
    EXPECT_EQ(console.screens[9].text(18, 3, 67),
              "Do you want the option to change volume labels turned on, Y or N? _");

    // The screen after the last key, which no recorded copy can show. Both answers appear as
    // capitals though they were typed small.
    const ScreenModel& end = screen_model();
    EXPECT_EQ(end.text(10, 3, 54), "Enter the disk drive for taking inventory (A, B, C): A");
    EXPECT_EQ(end.text(18, 3, 67),
              "Do you want the option to change volume labels turned on, Y or N? N");

    // The root path keeps its backslash in the settings, while the folder fields drop it so that a
    // file name can be joined with a single one.
    EXPECT_EQ(std::string(s.inventory_path), "B:\\");
    EXPECT_STREQ(paths.inventory_dir, "B:");
    EXPECT_STREQ(paths.report_dir, "B:");
    EXPECT_STREQ(paths.file_inv_path, "B:\\FILE-INV.TLV");
    EXPECT_STREQ(paths.disk_inv_path, "B:\\DISK-INV.TLV");
    EXPECT_STREQ(paths.scan_spec, "A:\\*.*");
    // What the end of the run writes to CONFIG.TLV keeps the backslash.
    EXPECT_EQ(encode_config(s), expected_record('C', 'N', 'A', "B:\\", 'N', 0));
}

TEST(StartupSetup, StoredSettingsAskNothing) {
    for (char display : {'C', 'B'}) {
        SCOPED_TRACE(testing::Message() << "display " << display);
        test::ScriptedConsole console;
        console.type(" ");  // the title screen only
        // Usable values in small letters with a closing backslash: the start-up must tidy them
        // without asking. The N skips the information pages, so one key is enough.
        Settings s = make_settings(display, 'y', 'b', "c:\\data\\", 'N', 'd');
        RunPaths paths;
        EXPECT_EQ(startup_setup(s, paths), 'Y');
        EXPECT_EQ(console.keys_left(), 0u);
        EXPECT_EQ(console.bells(), 0);
        EXPECT_EQ(s.display_mode, display);
        EXPECT_EQ(scheme.normal, display == 'C' ? COLOR_SCHEME.normal : MONO_SCHEME.normal);
        EXPECT_EQ(std::string(s.inventory_path), "C:\\DATA");
        EXPECT_EQ(s.inventory_drive, 'B');
        EXPECT_EQ(s.subdir_names, 'D');
        EXPECT_STREQ(paths.inventory_dir, "C:\\DATA");
        EXPECT_STREQ(paths.file_inv_path, "C:\\DATA\\FILE-INV.TLV");
        EXPECT_STREQ(paths.disk_inv_path, "C:\\DATA\\DISK-INV.TLV");
        EXPECT_STREQ(paths.scan_spec, "B:\\*.*");
        // The title must leave nothing behind on the screen.
        for (int r = 0; r < SCREEN_ROWS; ++r) EXPECT_EQ(console.row(r), std::string(80, ' '));
    }
}

TEST(StartupSetup, AStoredPathWithAFullStopIsTakenAsItIs) {
    test::ScriptedConsole console;
    console.type(" ");
    // The full stop in a folder name must be no reason to ask again or to cut the path.
    Settings s = make_settings('B', 'N', 'A', "c:\\inv.dat\\", 'N', 0);
    RunPaths paths;
    startup_setup(s, paths);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_STREQ(s.inventory_path, "C:\\INV.DAT");
    EXPECT_STREQ(paths.file_inv_path, "C:\\INV.DAT\\FILE-INV.TLV");
}

TEST(StartupSetup, LongPathsAreCutWithoutSpillingIntoEachOther) {
    test::ScriptedConsole console;
    console.type(" ");
    // 3 + 49 = 52 characters, the longest path that is kept. The eight characters added below must
    // be dropped.
    const std::string path52 = "C:\\" + std::string(49, 'D');
    Settings s = make_settings('B', 'N', 'A', path52 + "EIGHTCHR", 'N', 0);  // 60 characters
    RunPaths paths;
    startup_setup(s, paths);
    EXPECT_EQ(std::string(s.inventory_path), path52);
    EXPECT_EQ(std::string(paths.inventory_dir), path52);
    // With the whole name the path would have 52 + 13 = 65 characters. It is cut to 63, which
    // costs the last two letters of the extension.
    EXPECT_EQ(std::string(paths.file_inv_path), path52 + "\\FILE-INV.T");
    EXPECT_EQ(std::string(paths.disk_inv_path), path52 + "\\DISK-INV.T");
    EXPECT_EQ(std::strlen(paths.file_inv_path), 63u);
}

TEST(StartupSetup, ImpossibleStoredValuesAreAskedAgain) {
    test::ColourTerminal colour_terminal;
    ReadyDrives drives("A");
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* keys;  // the answers the start-up needs for this record
        const char* why;
    };
    // A fixed seed makes the bytes the same on every run. Unsigned arithmetic wraps at 32 bits and
    // the top byte is used: the first step gives 3554416254, so the first byte is 211, which is no
    // display letter.
    std::vector<std::uint8_t> random(71);
    std::uint32_t x = 12345;
    for (auto& b : random) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
    std::vector<std::uint8_t> all_a(71, 'A');
    auto record = [](char display, char label, char drive, std::string_view path, char info) {
        ConfigRecord r = expected_record(display, label, drive, path, info, 0);
        return std::vector<std::uint8_t>(r.begin(), r.end());
    };
    // Title key, then the questions the damaged values need, in order.
    const std::vector<Case> cases = {
        {random,
         " n"
         "n"
         "a:\r"
         "a"
         "n",
         "random bytes"},
        {all_a,
         " n"
         "n"
         "n",
         "display, info and label invalid, path of 63 A's cut"},
        {record('B', 'N', 'A', "\\DATA", 'N'),
         " "
         "a:\r",
         "path without a drive letter"},
        {record('B', 'N', 'A', "N:\\DATA", 'N'),
         " "
         "a:\r",
         "path on drive N"},
        {record('B', 'N', 0, "C:\\", 'N'),
         " "
         "a",
         "no drive"},
        {record('B', 'N', '[', "C:\\", 'N'),
         " "
         "a",
         "drive that is no letter"},
        {record('B', 'N', 'A', "C:\x01\x7f", 'N'),
         " "
         "a:\r",
         "path with control bytes"},
        {{'B', 'N', 'A', 'C', ':'},
         " "
         "n",
         "file shorter than 71 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ScriptedConsole console;
        console.type(c.keys);
        // Goes through the decoder as a stored file would, so the five-byte case reaches the
        // start-up with zeros for the information screens and gets that one question.
        Settings s = decode_config(c.bytes);
        RunPaths paths;
        const char label = startup_setup(s, paths);
        EXPECT_EQ(console.keys_left(), 0u);
        // Whatever the bytes were, the start-up must end with values in their valid ranges.
        EXPECT_TRUE(s.display_mode == 'C' || s.display_mode == 'B');
        EXPECT_TRUE(s.info_screens == 'Y' || s.info_screens == 'N');
        EXPECT_TRUE(label == 'Y' || label == 'N');
        EXPECT_EQ(label, s.label_option);
        EXPECT_GE(s.inventory_drive, 'A');
        EXPECT_LE(s.inventory_drive, 'Z');
        EXPECT_GE(s.inventory_path[0], 'A');
        EXPECT_LE(s.inventory_path[0], 'M');
        EXPECT_LE(std::strlen(s.inventory_path), 52u);
        // The scan pattern must follow the drive finally chosen, not the damaged one.
        EXPECT_EQ(paths.scan_spec[0], s.inventory_drive);
    }
}

TEST(StartupSetup, FirstRunPathMustNameADrive) {
    ReadyDrives drives("D");
    test::ScriptedConsole console;
    // Display answered by the stored value; path typed as \DATA, refused, then D:.
    console.type(" "
                 "n"
                 "\\data\r"
                 "d:\r"
                 "c"
                 "y");
    Settings s;
    // A valid display value leaves the rest of the first-run questions, which start with the
    // information screens.
    s.display_mode = 'B';
    RunPaths paths;
    EXPECT_EQ(startup_setup(s, paths), 'Y');
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(std::string(s.inventory_path), "D:");
    EXPECT_EQ(s.inventory_drive, 'C');
    EXPECT_STREQ(paths.file_inv_path, "D:\\FILE-INV.TLV");
}

// A first-run path on a drive that is not ready would leave the load only
// "try again" or quit; it is refused at the question instead, with the
// drive's error and how to map it, on the row of the A-to-M refusal, and the
// question is asked again. A shorter refusal leaves nothing of a longer one.
TEST(StartupSetup, FirstRunPathOnADriveThatIsNotReadyIsAskedAgain) {
    // C is ready and D is made not ready, so the same question can be refused for the drive and
    // later answered properly.
    ReadyDrives drives("C");
    dos::unmap_drive('D');
    const std::string not_ready =
        "Disk D: error Disk drive not ready; map it: TALLIVER_DRIVE_D=/some/dir";
    const std::string no_drive = PATH_REFUSED_TEXT;
    test::ScriptedConsole console;
    std::string after_not_ready, after_no_drive, field;
    int not_ready_attr = 0;
    console.type(" n"
                 "d:\\nope\r");
    // Queued between two answers, this sees the first refusal before the next path is typed.
    console.then([&] {
        after_not_ready = console.text(8, 0, 80);
        not_ready_attr = console.attr(8, 8);
        field = console.text(6, 8, 52);
    });
    // The second refusal comes from a path without a drive letter. It follows the longer text on
    // purpose, to show that the row is cleared in between.
    console.type("\\x\r");
    console.then([&] { after_no_drive = console.text(8, 0, 80); });
    console.type("c:\\inv\r"
                 "a"
                 "n");
    Settings s;
    s.display_mode = 'B';
    RunPaths paths;
    EXPECT_EQ(startup_setup(s, paths), 'N');
    EXPECT_EQ(console.keys_left(), 0u);

    // 8 blanks, 70 characters of text and 2 blanks fill the 80 columns.
    EXPECT_EQ(after_not_ready, std::string(8, ' ') + not_ready + std::string(2, ' '));
    EXPECT_EQ(not_ready_attr, scheme.error);
    EXPECT_EQ(field, std::string(52, '_'));
    EXPECT_EQ(after_no_drive,
              std::string(8, ' ') + no_drive + std::string(72 - no_drive.size(), ' '));
    // Once a path is accepted, the notice has to be gone from its row.
    EXPECT_EQ(console.row(8), std::string(80, ' '));
    EXPECT_STREQ(s.inventory_path, "C:\\INV");
    EXPECT_STREQ(paths.file_inv_path, "C:\\INV\\FILE-INV.TLV");
    EXPECT_EQ(s.inventory_drive, 'A');
    EXPECT_TRUE(critical_error_text.empty());
}

}  // namespace
}  // namespace talliver
