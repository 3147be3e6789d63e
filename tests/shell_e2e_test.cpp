// The start-up as a user meets it, in a real terminal: the date asked for on
// a clock that shows 1980, and a first run from an empty folder that answers
// every question, takes a disk and saves it, and, started again, asks
// nothing and reports on the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::TmuxSession;
using namespace std::chrono_literals;

// The limit for a single wait, not for a whole test; a wait that succeeds returns early, so a
// generous value costs time only on failure.
constexpr auto WAIT = 10s;

// Owns a fresh folder and deletes it with its contents at scope end. The path stays empty when the
// folder could not be made, so the tests assert on it before use. Declare it before the
// TmuxSession: locals are destroyed in reverse order, so the session goes first and the folder
// after it.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string name = (fs::temp_directory_path() / "talliver-shell-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer and the path is taken from name afterwards.
        if (mkdtemp(name.data())) path = name;
    }
    ~TempDir() {
        // With an error_code, remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Gives the first match in PATH order that access() reports as executable, or an empty string when
// there is none, which the caller turns into a skipped test.
std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is inclusive so that an empty entry after a trailing colon is still tried. For
    // "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14 and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Points the home, the settings folder and drive A into the temporary folder, so a run does not
// depend on the user's own files. Two sessions given the same dir share their files, which the
// second-run test relies on. The floppy folder is only named here; the tests create it before they
// start the program.
test::TmuxOptions options_for(const TempDir& dir) {
    test::TmuxOptions options;
    options.working_dir = dir.path.string();
    options.env = {{"HOME", dir.path.string()},
                   {"XDG_CONFIG_HOME", (dir.path / "config").string()},
                   {"TALLIVER_DRIVE_A", (dir.path / "floppy").string()}};
    return options;
}

// Waits until the screen shows want, answering on the way the notice that no
// catalogue exists yet (a first run has none). False when the time is up.
bool reach_past_new_files(TmuxSession& tmux, std::string_view want) {
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (std::chrono::steady_clock::now() < end) {
        const std::string screen = tmux.capture();
        // The wanted text is looked for before the notice, so a screen that already shows it gets
        // no stray key.
        if (screen.find(want) != std::string::npos) return true;
        if (screen.find("start new files") != std::string::npos) {
            tmux.send_key("Space");
            // The notice must be gone before the next capture; otherwise the loop could see it
            // again and send a second Space, which would answer whatever comes next. This wait has
            // its own limit, so the function can run for longer than WAIT in total.
            if (!tmux.wait_for_text_gone("start new files", WAIT)) return false;
            continue;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Waits for the title to appear before sending the key and to vanish after it, so that later
// searches look at the screen that follows. False when either wait runs out.
bool pass_title(TmuxSession& tmux) {
    if (!tmux.wait_for_text("TALLIVER.EXE Version 2.10", WAIT)) return false;
    tmux.send_key("Space");
    return tmux.wait_for_text_gone("TALLIVER.EXE Version 2.10", WAIT);
}

// Reads the raw bytes, with no whitespace skipped and no line ends translated. A file that cannot
// be opened gives an empty vector, so the size and content checks fail instead of the read
// throwing.
std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShellEndToEnd, A1980ClockAsksForTheDateAndTheMenuShowsIt) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::string faketime = find_on_path("faketime");
    if (faketime.empty()) GTEST_SKIP() << "faketime is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "floppy");

    TmuxSession tmux(
        {faketime, "1980-01-01 10:00:00", TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"},
        options_for(dir));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(pass_title(tmux)) << tmux.capture();
    ASSERT_TRUE(
        reach_past_new_files(tmux, "Your system date is 1/1/1980, please enter the current date:"))
        << tmux.capture();
    tmux.send_text("3");  // refused: no month begins with 3
    // This century's date: 27 is 2027.
    tmux.send_text("010227");
    ASSERT_TRUE(tmux.wait_for_text("M A I N   M E N U", WAIT)) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("TALLIVER.EXE 2.10         M A I N   M E N U"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("01/02/27"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("please enter the current date"), std::string::npos) << screen;

    tmux.send_key("Escape");
    ASSERT_TRUE(tmux.wait_for_exit(WAIT).has_value()) << tmux.capture();
}

TEST(ShellEndToEnd, FirstRunAsksEverythingTakesADiskAndTheNextRunShowsIt) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "floppy");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it. Twelve characters plus CR and LF make the 14 that the report shows later.
    std::ofstream(dir.path / "floppy" / "README.TXT") << "a small disk\r\n";  // 14 bytes

    {
        // The inner block ends this session before the files are read and before the second run
        // starts in the same folder.
        TmuxSession tmux({TALLIVER_BINARY}, options_for(dir));
        ASSERT_TRUE(tmux.started());
        ASSERT_TRUE(tmux.wait_for_text("TALLIVER.EXE Version 2.10", WAIT)) << tmux.capture();
        tmux.send_key("Space");
        // The questions come one after the other in this order.
        ASSERT_TRUE(tmux.wait_for_text("Are you using a color monitor, Y or N?", WAIT))
            << tmux.capture();
        // Y/N and drive answers are taken from a single key, while the path, the disk name and the
        // description need Enter. Waiting for the next question before typing keeps a key from
        // reaching the wrong one.
        tmux.send_text("y");
        ASSERT_TRUE(tmux.wait_for_text("Do you want to see the information screens, Y/N?", WAIT))
            << tmux.capture();
        tmux.send_text("n");
        ASSERT_TRUE(tmux.wait_for_text("Enter the path for storing the inventory files", WAIT))
            << tmux.capture();
        tmux.send_text("c:\\");
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Enter the disk drive for taking inventory", WAIT))
            << tmux.capture();
        tmux.send_text("g");  // refused: the first run offers A to F
        tmux.send_text("a");
        ASSERT_TRUE(tmux.wait_for_text("change volume labels turned on, Y or N?", WAIT))
            << tmux.capture();
        tmux.send_text("n");
        ASSERT_TRUE(reach_past_new_files(tmux, "M A I N   M E N U")) << tmux.capture();
        EXPECT_NE(tmux.capture().find("Take Inventory on A:"), std::string::npos);

        // A directory drive has no volume label, so the name is asked for.
        tmux.send_text("6");
        ASSERT_TRUE(tmux.wait_for_text("Place the disk to be inventoried", WAIT)) << tmux.capture();
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Enter disk name for inventory", WAIT)) << tmux.capture();
        EXPECT_NE(tmux.capture().find("No disk volume label (name) found"), std::string::npos);
        // Typed in lower case, but stored and reported in upper case, padded with blanks to 11
        // characters.
        tmux.send_text("floppy1");
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("Enter Disk Description", WAIT)) << tmux.capture();
        tmux.send_text("Small test disk");
        tmux.send_key("Enter");
        ASSERT_TRUE(tmux.wait_for_text("inventoried, Y or N?", WAIT)) << tmux.capture();
        tmux.send_text("n");
        // The question must have gone before the 9 is sent, or the menu choice could be read as
        // another answer to it.
        ASSERT_TRUE(tmux.wait_for_text_gone("inventoried, Y or N?", WAIT)) << tmux.capture();

        // Leaving with a new disk in memory asks about the export first, then the save, and then
        // waits for a key; the exit status is available only after that.
        tmux.send_text("9");
        ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", WAIT)) << tmux.capture();
        tmux.send_text("n");
        ASSERT_TRUE(tmux.wait_for_text("Save new or updated inventory files, Y/N", WAIT))
            << tmux.capture();
        tmux.send_text("y");
        ASSERT_TRUE(tmux.wait_for_text("press a key to proceed.", WAIT)) << tmux.capture();
        tmux.send_text("x");
        const auto status = tmux.wait_for_exit(WAIT);
        ASSERT_TRUE(status.has_value()) << tmux.capture();
        EXPECT_EQ(*status, 0);
    }

    // The expected settings file, 71 bytes. The answers y, n and a become C, N and A, the path
    // follows from byte 3, and byte 68 holds the volume label answer. The array starts as zeros,
    // so the comparison also requires the remaining bytes to be zero.
    std::array<unsigned char, 71> want{};
    want[0] = 'C';
    want[1] = 'N';
    want[2] = 'A';
    want[3] = 'C';
    want[4] = ':';
    want[5] = '\\';
    want[68] = 'N';
    const std::vector<unsigned char> stored = file_bytes(dir.path / "CONFIG.TLV");
    EXPECT_EQ(stored, std::vector<unsigned char>(want.begin(), want.end()));

    // One directory with one file, in the working folder (C:\).
    const std::vector<unsigned char> disk_inv = file_bytes(dir.path / "DISK-INV.TLV");
    // The size is asserted, not merely expected, because the iterator ranges below would run past
    // the end of a shorter file. The name takes bytes 2 to 12 and the description bytes 93 to 122:
    // 15 typed characters and 15 blanks.
    ASSERT_EQ(disk_inv.size(), 124u);
    EXPECT_EQ(std::string(disk_inv.begin() + 2, disk_inv.begin() + 13), "FLOPPY1    ");
    EXPECT_EQ(std::string(disk_inv.begin() + 93, disk_inv.begin() + 123),
              "Small test disk" + std::string(15, ' '));
    const std::vector<unsigned char> file_inv = file_bytes(dir.path / "FILE-INV.TLV");
    ASSERT_EQ(file_inv.size(), 37u);
    // The name is padded to eight characters before the dot, so README.TXT takes 12 bytes.
    EXPECT_EQ(std::string(file_inv.begin() + 2, file_inv.begin() + 14), "README  .TXT");

    TmuxSession again({TALLIVER_BINARY}, options_for(dir));
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(pass_title(again)) << again.capture();
    // Nothing is asked, and the catalogue is there: the next screen after the
    // title is the menu, and the disk's report lists its file.
    ASSERT_TRUE(again.wait_for_text("M A I N   M E N U", WAIT)) << again.capture();
    // One capture serves all the searches, so they judge the same screen.
    const std::string menu = again.capture();
    for (const char* question : {"color monitor", "information screens", "Enter the path",
                                 "Enter the disk drive", "volume labels", "start new files"})
        EXPECT_EQ(menu.find(question), std::string::npos) << question << "\n" << menu;
    again.send_text("4");
    ASSERT_TRUE(again.wait_for_text("Enter Disk Name", WAIT)) << again.capture();
    again.send_text("floppy1");
    again.send_key("Enter");
    ASSERT_TRUE(again.wait_for_text("Pick Output Choice !", WAIT)) << again.capture();
    again.send_text("s");
    // The name is matched with its four padding blanks inside the quotes, as the report prints it.
    ASSERT_TRUE(again.wait_for_text("1 files found for disk \"FLOPPY1    \"", WAIT))
        << again.capture();
    const std::string report = again.capture();
    EXPECT_NE(report.find("Selected Disk \"FLOPPY1    \""), std::string::npos) << report;
    EXPECT_NE(report.find("FLOPPY1      README  .TXT      14  "), std::string::npos) << report;
    again.send_text("x");
    ASSERT_TRUE(again.wait_for_text("M A I N   M E N U", WAIT)) << again.capture();

    // Only reports were viewed: the export is offered, the save is not, so
    // the program ends without another question.
    again.send_key("Escape");
    ASSERT_TRUE(again.wait_for_text("into another program - Y or N?", WAIT)) << again.capture();
    again.send_text("n");
    const auto status = again.wait_for_exit(WAIT);
    ASSERT_TRUE(status.has_value()) << again.capture();
    // Viewing a report must leave the catalogue file the same byte for byte.
    EXPECT_EQ(file_bytes(dir.path / "DISK-INV.TLV"), disk_inv);
    // The start-up takes one trailing backslash off a stored path, so the
    // settings go back as C: this time.
    want[5] = 0;
    EXPECT_EQ(file_bytes(dir.path / "CONFIG.TLV"),
              std::vector<unsigned char>(want.begin(), want.end()));
}

// A first-run path on a drive that is not mapped is refused at the question,
// which is asked again; the run goes on and keeps every answer.
TEST(ShellEndToEnd, FirstRunPathOnAnUnmappedDriveIsAskedAgain) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directories(dir.path / "floppy");

    TmuxSession tmux({TALLIVER_BINARY}, options_for(dir));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(pass_title(tmux)) << tmux.capture();
    ASSERT_TRUE(tmux.wait_for_text("Are you using a color monitor, Y or N?", WAIT))
        << tmux.capture();
    tmux.send_text("n");
    ASSERT_TRUE(tmux.wait_for_text("Do you want to see the information screens, Y/N?", WAIT))
        << tmux.capture();
    tmux.send_text("n");
    ASSERT_TRUE(tmux.wait_for_text("Enter the path for storing the inventory files", WAIT))
        << tmux.capture();
    // options_for maps only drive A, so D: has no folder behind it and the message names the
    // variable that would supply one.
    tmux.send_text("d:\\nope");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text(
        "Disk D: error Disk drive not ready; map it: TALLIVER_DRIVE_D=/some/dir", WAIT))
        << tmux.capture();
    // The drive question must not be on the screen yet, which shows that the refused path did not
    // count as an answer.
    EXPECT_EQ(tmux.capture().find("Enter the disk drive"), std::string::npos);
    tmux.send_text("c:\\");
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text("Enter the disk drive for taking inventory", WAIT))
        << tmux.capture();
    // The error text has to be cleared once a usable path is accepted.
    EXPECT_EQ(tmux.capture().find("not ready"), std::string::npos) << tmux.capture();
    tmux.send_text("a");
    ASSERT_TRUE(tmux.wait_for_text("change volume labels turned on, Y or N?", WAIT))
        << tmux.capture();
    tmux.send_text("n");
    ASSERT_TRUE(reach_past_new_files(tmux, "M A I N   M E N U")) << tmux.capture();
    tmux.send_key("Escape");  // an empty catalogue: nothing to export or save
    const auto status = tmux.wait_for_exit(WAIT);
    ASSERT_TRUE(status.has_value()) << tmux.capture();
    EXPECT_EQ(*status, 0);

    std::array<unsigned char, 71> want{};
    // Indexes the literal for its six characters B, N, A, C, colon and backslash. B comes from
    // answering n to the colour question. The backslash is still there because this is the run in
    // which the path was typed.
    for (std::size_t i = 0; i < 6; ++i) want[i] = static_cast<unsigned char>("BNAC:\\"[i]);
    want[68] = 'N';
    EXPECT_EQ(file_bytes(dir.path / "CONFIG.TLV"),
              std::vector<unsigned char>(want.begin(), want.end()));
}

}  // namespace
}  // namespace talliver
