// The whole program in a terminal (tmux, 80 x 25) taking a 1.44 MB floppy
// image as drive A: from the main menu to the saved catalogue: the disk name
// from the label, a renamed label, a label made for an unlabelled disk, a
// read-only image refusing both, and the image left untouched when labels may
// not be written; a second disk by another image copied over the drive; the
// export written at the end; names with a comma or an ESC byte in the export
// and a report file. The images are made and checked with mtools and
// dosfstools.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/inventory_records.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::run_output;
using test::run_quiet;
using test::shell_quoted;

constexpr auto STEP = std::chrono::seconds(15);

// How the disk gets its name, and what the image and the catalogue hold after.
struct NamingCase {
    const char* title;
    const char* label;        // mkfs.fat -n; null for an unlabelled disk
    char label_option;        // 'Y' or 'N'
    char confirm;             // answer to the name question; 0 when none is asked
    const char* typed_name;   // typed at the name entry; null when none is asked
    const char* disk_name;    // the name in DISK-INV.TLV, padded
    const char* label_after;  // what mlabel shows afterwards; null: no label
    bool read_only = false;   // the image file without write permission
};

void PrintTo(const NamingCase& c, std::ostream* out) {
    *out << c.title;
}

// A working folder with C:\DATA for the catalogue, a home, and floppy
// images made with mkfs.fat and filled with mtools; the program runs in tmux
// with drive A: mapped to floppy.img.
class FloppyRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::tmux_available()) GTEST_SKIP() << "tmux is needed";
        for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mlabel", "fsck.fat"})
            if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed (mtools, dosfstools)";
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        folders.dir("work/DATA");
        image = images.at("floppy.img");
        images.write("readme.txt", "Read me first\r\n");
        images.write("notes.txt", std::string(3000, 'n'));
        // Fixed times, read by mtools in UTC as the program reads them.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ASSERT_TRUE(test::set_mtime(images.at("readme.txt"), 605106300));  // 1989-03-05 13:05:00
        ASSERT_TRUE(test::set_mtime(images.at("notes.txt"), 725846398));   // 1992-12-31 23:59:58
    }

    // A 1.44 MB floppy with README.TXT in the root and two files in LETTERS.
    void make_floppy(const std::string& path, const char* label) {
        ASSERT_EQ(run_quiet(std::string("mkfs.fat -C ") +
                            (label ? std::string("-n ") + label + " " : "") + shell_quoted(path) +
                            " 1440"),
                  0);
        const std::string in = "-i " + shell_quoted(path);
        ASSERT_EQ(run_quiet("mmd " + in + " ::/LETTERS"), 0);
        ASSERT_EQ(run_quiet("mcopy -m " + in + " " + shell_quoted(images.at("readme.txt")) +
                            " ::/README.TXT"),
                  0);
        ASSERT_EQ(run_quiet("mcopy -m " + in + " " + shell_quoted(images.at("notes.txt")) +
                            " ::/LETTERS/NOTES.TXT"),
                  0);
        ASSERT_EQ(run_quiet("mcopy -m " + in + " " + shell_quoted(images.at("notes.txt")) +
                            " ::/LETTERS/OLD.TXT"),
                  0);
    }

    // Starts the program with the settings on its command line (monochrome,
    // the label option, drive A, C:\DATA, no information screens, no
    // subdirectory names) and answers the start-up up to the main menu.
    void start(char label_option) {
        tmux = std::make_unique<test::TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", std::string(1, label_option), "A",
                                     "C:\\DATA", "N", "N"},
            folders.options({{"TALLIVER_DRIVE_A", image}}));
        // Title screen, then no catalogue yet: start new files.
        ASSERT_TRUE(test::start_new_files(*tmux));
    }

    ::testing::AssertionResult step(const char* text) const { return test::shows(*tmux, text); }

    void describe(const char* description) { ASSERT_TRUE(test::describe_disk(*tmux, description)); }

    // Item 9, no export, the catalogue saved; the program ends.
    void quit_and_save() { ASSERT_TRUE(test::quit_and_save(*tmux)); }

    // Item 6 for the disk in the drive, named by its label without a
    // question, with the description; no other disk.
    void take_labelled_disk(const char* description) {
        tmux->send_key("6");
        ASSERT_TRUE(step("Place the disk to be inventoried"));
        tmux->send_key("Enter");
        describe(description);
        ASSERT_TRUE(test::no_other_disk(*tmux));
    }

    // Item 9, the export of every field after the sort, then the save; the
    // program ends.
    void quit_with_export_and_save() {
        tmux->send_key("9");
        ASSERT_TRUE(step("Do you want an output delimited"));
        tmux->send_key("y");
        ASSERT_TRUE(step("These data fields are availabe for the output ASCII disk file:"));
        tmux->send_key("Escape");
        ASSERT_TRUE(step("Sort, continue with report"));
        tmux->send_key("s");
        ASSERT_TRUE(step("(drive C:) for the ASCII file."));
        tmux->send_key("Enter");
        ASSERT_TRUE(step("Save new or updated inventory files, Y/N"));
        tmux->send_key("y");
        const auto status = tmux->wait_for_exit(STEP);
        ASSERT_TRUE(status.has_value()) << tmux->capture();
        EXPECT_EQ(*status, 0);
    }

    std::vector<DiskEntry> saved_directories() const {
        return test::stored_directories(folders.at("work/DATA/DISK-INV.TLV"));
    }
    std::string image_label() const {
        return run_output("mlabel -s -i " + shell_quoted(image) + " ::");
    }

    test::RunFolders folders;  // C: is its working folder
    test::TempTree images;     // the images and the files put on them
    std::string image;
    std::unique_ptr<test::TmuxSession> tmux;
};

class ImageInTerminal : public FloppyRun, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(ImageInTerminal, TakesTheDiskFromTheMenuAndSavesIt) {
    const NamingCase& c = GetParam();
    make_floppy(image, c.label);
    if (c.read_only) fs::permissions(image, fs::perms::owner_read | fs::perms::group_read);
    const std::string before = test::read_bytes(image);
    start(c.label_option);
    tmux->send_key("6");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");

    if (c.confirm) {
        ASSERT_TRUE(step("Is DISK name above OK, Y or N?"));
        EXPECT_NE(tmux->capture().find(c.label), std::string::npos) << tmux->capture();
        tmux->send_key(std::string(1, c.confirm));
    }
    if (c.typed_name) {
        ASSERT_TRUE(step(c.label ? "Always use the same name for this disk"
                                 : "No disk volume label (name) found"));
        ASSERT_TRUE(step("Enter disk name for inventory"));
        tmux->send_text(c.typed_name);
        tmux->send_key("Enter");
    }
    if (c.read_only) {
        ASSERT_TRUE(step(c.label ? "Vol label rename failed !!!" : "Volume label not updated"));
        ASSERT_TRUE(step("Disk A: error Write protected disk error"));
        tmux->send_key("Enter");
    }
    ASSERT_TRUE(step("Enter Disk Description"));
    const std::string at_description = tmux->capture();
    EXPECT_EQ(at_description.find("Is DISK name above OK"), std::string::npos) << at_description;
    describe("Floppy of letters");
    ASSERT_TRUE(test::no_other_disk(*tmux));
    quit_and_save();

    // The catalogue: the root and LETTERS under the settled name.
    const std::vector<DiskEntry> dirs = saved_directories();
    ASSERT_EQ(dirs.size(), 2u);
    for (const DiskEntry& d : dirs) {
        EXPECT_STREQ(d.disk_name, c.disk_name);
        EXPECT_STREQ(d.description, "Floppy of letters             ");
    }
    EXPECT_STREQ(dirs[0].subdir, " ");
    EXPECT_EQ(dirs[0].file_count, 1);
    EXPECT_STREQ(dirs[1].subdir, "LETTERS");
    EXPECT_EQ(dirs[1].file_count, 2);
    EXPECT_EQ(test::read_bytes(folders.at("work/DATA/FILE-INV.TLV")).size(),
              3 * sizeof(FileInvRecord));
    EXPECT_EQ(test::read_bytes(folders.at("work/CONFIG.TLV")).size(), 71u);

    // The image: its label as mtools reads it, and a clean volume.
    const std::string label = image_label();
    if (c.label_after)
        EXPECT_NE(label.find(std::string("Volume label is ") + c.label_after), std::string::npos)
            << label;
    else
        EXPECT_NE(label.find("has no label"), std::string::npos) << label;
    EXPECT_EQ(run_quiet("fsck.fat -n " + shell_quoted(image)), 0)
        << run_output("fsck.fat -n " + shell_quoted(image));
    if (c.label_option == 'N' || c.read_only) {
        EXPECT_TRUE(test::read_bytes(image) == before) << "the image was written to";
    }
}

// Another disk is inserted by copying its image over the mapped file while
// the program asks whether there is another disk: the drive reads the new
// disk, not what it held of the first.
TEST_F(FloppyRun, ASecondImageCopiedOverTheDriveIsTheNextDisk) {
    make_floppy(image, "FIRST");
    const std::string second = images.at("second.img");
    make_floppy(second, "SECOND");
    ASSERT_EQ(run_quiet("mmd -i " + shell_quoted(second) + " ::/EXTRA"), 0);
    start('N');
    tmux->send_key("6");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");
    describe("first");
    fs::copy_file(second, image, fs::copy_options::overwrite_existing);
    tmux->send_key("y");
    ASSERT_TRUE(step("Place the disk to be inventoried"));
    tmux->send_key("Enter");
    describe("second");
    ASSERT_TRUE(test::no_other_disk(*tmux));
    quit_and_save();

    std::vector<std::string> seen;
    for (const DiskEntry& d : saved_directories())
        seen.push_back(std::string(d.disk_name) + "|" + d.subdir);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"FIRST      | ", "FIRST      |LETTERS", "SECOND     | ",
                                        "SECOND     |EXTRA", "SECOND     |LETTERS"}));
}

// The export at the end of the run: every field of the three files in name
// order, CR LF line ends; after it the save does not ask for the drive again.
TEST_F(FloppyRun, ExportAtTheEndThenTheSaveWithoutItsDrivePrompt) {
    make_floppy(image, "LETTERS");
    start('N');
    take_labelled_disk("Letters 1989 to 1992");
    quit_with_export_and_save();
    EXPECT_EQ(tmux->capture_history().find("(drive C:) for the inventory"), std::string::npos);

    const std::vector<DiskEntry> dirs = saved_directories();
    ASSERT_EQ(dirs.size(), 2u);
    char today[40];
    const std::time_t now = std::time(nullptr);
    const std::tm* utc = std::gmtime(&now);
    std::snprintf(today, sizeof today, "%02d/%02d/%02d", utc->tm_mon + 1, utc->tm_mday,
                  utc->tm_year % 100);
    EXPECT_STREQ(dirs[0].date_taken, today);
    char free[16];
    std::snprintf(free, sizeof free, "%10lu", static_cast<unsigned long>(dirs[0].free_space));
    const std::string head = std::string("LETTERS    ,") + dirs[0].date_taken + "," + free + ",";
    const std::string description = "Letters 1989 to 1992          ,";
    EXPECT_EQ(test::read_bytes(folders.at("work/DATA/ASCIIFIL.TLV")),
              head + "      2," + description +
                  "NOTES   .TXT,  3000,12/31/92,11:59p, ,   2,LETTERS\r\n" + head + "      2," +
                  description + "OLD     .TXT,  3000,12/31/92,11:59p, ,   2,LETTERS\r\n" + head +
                  "      1," + description + "README  .TXT,    15, 3/05/89, 1:05p, ,   1\r\n");
    // The free space as mtools counts it ("1 450 496 bytes free").
    const std::string listing = run_output("mdir -i " + shell_quoted(image) + " ::/");
    const std::size_t end = listing.find(" bytes free");
    ASSERT_NE(end, std::string::npos) << listing;
    std::string digits;
    for (std::size_t at = listing.rfind('\n', end) + 1; at < end; ++at)
        if (listing[at] >= '0' && listing[at] <= '9') digits += listing[at];
    EXPECT_EQ(std::to_string(dirs[0].free_space), digits) << listing;
}

// The bytes of one 8.3 directory entry's name, found where it stands once in
// the image, replaced: mtools makes no short name with a comma or a control
// byte, but a disk may hold one.
void patch_short_name(const std::string& image, std::string_view from, std::string_view to) {
    ASSERT_EQ(from.size(), 11u);
    ASSERT_EQ(to.size(), 11u);
    std::string bytes = test::read_bytes(image);
    std::size_t found = std::string::npos;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        if (bytes.compare(at, 11, from) != 0) continue;
        ASSERT_EQ(found, std::string::npos) << "two entries named " << from;
        found = at;
    }
    ASSERT_NE(found, std::string::npos) << "no entry named " << from;
    bytes.replace(found, 11, to);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
}

// Names as a disk may hold them, beyond what DOS would make: a comma in a file
// and a directory name, an escape sequence as a file name. The catalogue keeps
// the bytes; the export writes the comma and the control byte as "_", a report
// file the control byte only.
TEST_F(FloppyRun, NamesWithCommasAndControlBytesReachTheFilesMarked) {
    ASSERT_EQ(run_quiet("mkfs.fat -C -n HOSTILE " + shell_quoted(image) + " 1440"), 0);
    const std::string in = "-i " + shell_quoted(image);
    const std::string readme = shell_quoted(images.at("readme.txt"));
    ASSERT_EQ(run_quiet("mmd " + in + " ::/DIRQX"), 0);
    for (const char* name : {"::/AXB.TXT", "::/QQQQ.TXT", "::/DIRQX/INNER.TXT"})
        ASSERT_EQ(run_quiet("mcopy -m " + in + " " + readme + " " + name), 0);
    patch_short_name(image, "AXB     TXT", "A,B     TXT");
    patch_short_name(image, "DIRQX      ", "DIR,X      ");
    // A comma is a byte FAT allows in a short name; an ESC is not, so the
    // volume is checked before it goes in.
    EXPECT_EQ(run_quiet("fsck.fat -n " + shell_quoted(image)), 0)
        << run_output("fsck.fat -n " + shell_quoted(image));
    patch_short_name(image, "QQQQ    TXT", "\033[2J    TXT");

    start('N');
    take_labelled_disk("Names from the disk");

    // All files by disk and subdirectory into SUBRPT.TLV.
    const fs::path data = folders.at("work/DATA");
    tmux->send_keys({"1", "2", "a"});
    ASSERT_TRUE(step("Press a key when disk drive is ready!"));
    tmux->send_key("x");
    ASSERT_TRUE(tmux->wait_for_text_gone("Writing file to disk", STEP)) << tmux->capture();

    quit_with_export_and_save();

    // The catalogue holds the names as the disk does.
    const std::vector<DiskEntry> dirs = saved_directories();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_STREQ(dirs[1].subdir, "DIR,X");
    const std::string files = test::read_bytes(data / "FILE-INV.TLV");
    EXPECT_NE(files.find("A,B"), std::string::npos);
    EXPECT_NE(files.find("\033[2J"), std::string::npos);

    const std::string date = dirs[0].date_taken;
    char free[16];
    std::snprintf(free, sizeof free, "%10lu", static_cast<unsigned long>(dirs[0].free_space));
    const std::string head = "HOSTILE    ," + date + "," + free + ",";
    const std::string description = "Names from the disk           ,";
    EXPECT_EQ(test::read_bytes(data / "ASCIIFIL.TLV"),
              head + "      2," + description + "_[2J    .TXT,    15, 3/05/89, 1:05p, ,   1\r\n" +
                  head + "      2," + description +
                  "A_B     .TXT,    15, 3/05/89, 1:05p, ,   1\r\n" + head + "      1," +
                  description + "INNER   .TXT,    15, 3/05/89, 1:05p, ,   2,DIR_X\r\n");

    const std::string rule = "                      ------------ -------  --------  ------  --";
    const std::vector<std::string> report = {
        "TALLIVER.EXE     All Files by Disk/Subdirectory    " + date,
        "",
        "Disk Volume - Subdirectory",
        "                          File       Size     Date     Time   At   pg:   1",
        rule,
        "HOSTILE       Root Directory",
        "                      _[2J    .TXT      15   3/05/89   1:05p  32",
        "                      A,B     .TXT      15   3/05/89   1:05p  32",
        "",
        "HOSTILE       DIR,X",
        "                      INNER   .TXT      15   3/05/89   1:05p  32",
        "",
        "                     1 disk(s)     2 directories         3 files",
        "<FF>"};
    EXPECT_EQ(test::read_crlf_lines(data / "SUBRPT.TLV"), report);
}

INSTANTIATE_TEST_SUITE_P(
    Naming, ImageInTerminal,
    ::testing::Values(
        NamingCase{"LabelIsTheName", "MYDISK", 'N', 0, nullptr, "MYDISK     ", "MYDISK"},
        NamingCase{"LabelRenamed", "OLDNAME", 'Y', 'n', "newname", "NEWNAME    ", "NEWNAME"},
        NamingCase{"LabelKept", "OLDNAME", 'Y', 'Y', nullptr, "OLDNAME    ", "OLDNAME"},
        NamingCase{"LabelCreated", nullptr, 'Y', 0, "fresh", "FRESH      ", "FRESH"},
        NamingCase{"NoLabelNotWritten", nullptr, 'N', 0, "FRESH", "FRESH      ", nullptr},
        NamingCase{"RenameOnAReadOnlyImage", "OLDNAME", 'Y', 'N', "NEWNAME", "NEWNAME    ",
                   "OLDNAME", true},
        NamingCase{"CreateOnAReadOnlyImage", nullptr, 'Y', 0, "FRESH", "FRESH      ", nullptr,
                   true}),
    [](const ::testing::TestParamInfo<NamingCase>& param) {
        return std::string(param.param.title);
    });

}  // namespace
}  // namespace talliver
