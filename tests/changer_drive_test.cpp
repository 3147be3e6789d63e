// A drive mapped to a list of media, a pattern or "@" and a list file, takes
// them one after another: each placing of a disk puts the next one in. A
// medium may be any kind of drive: an image, a directory, a CD image, a
// block device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/dos_services.h"
#include "console/messages.h"
#include "platform/drives/media_list.h"
#include "platform/host_testing.h"
#include "tests/support/host_drive.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/loop_device.h"
#include "tests/support/scoped_env.h"

namespace talliver {
namespace {

using dos::host::list_media;
using dos::host::media_list_lines;
using dos::host::names_media_list;
using test::HostDrive;
using test::run_quiet;
using test::shell_quoted;
using Paths = std::vector<std::string>;

// Compares all three parts, so a medium with the right name but a wrong position or total still
// fails.
bool same_medium(const dos::MediumInDrive& a, const dos::MediumInDrive& b) {
    return a.name == b.name && a.place == b.place && a.count == b.count;
}

// Folds three outcomes into one string for the tests to compare: a critical error, no label, or
// the label itself. The 11 characters carry no terminator, so the length is given explicitly, and
// the buffer is read only when the call succeeded.
std::string label_of(char drive) {
    char raw[11];
    const int rc = dos::find_volume_label(drive, raw);
    if (rc == dos::ERR_CRITICAL) return "(critical)";
    return rc ? "(none)" : std::string(raw, 11);
}

// A leading "@" or a wildcard makes a location a list, except that a host file or directory with
// exactly that name wins. The two entries made here contain brackets and a question mark for that
// reason. No shelf.txt is created, so the "@" form is recognised without the file being there.
TEST(MediaList, ALocationListsMediaByItsFormUnlessTheHostHasThatName) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.dir("Disks [1983]");
    t.file("what?.img");
    struct Case {
        std::string location;
        bool list;
    };
    for (const Case& c :
         {Case{"@" + t.at("shelf.txt"), true}, Case{"@shelf.txt", true}, Case{t.at("*.img"), true},
          Case{"~/floppies/disk?.img", true}, Case{t.at("[ab].img"), true},
          Case{t.at("Disks [1983]"), false}, Case{t.at("what?.img"), false},
          Case{t.at("plain.img"), false}, Case{"", false}}) {
        EXPECT_EQ(names_media_list(c.location), c.list) << c.location;
    }
}

// Lines that are empty, all blanks or start with # are dropped, and a carriage return before the
// newline is cut off. Relative paths are joined to the list's folder, while absolute ones and
// those under ~ are not. A leading blank counts as part of the name, and the last line needs no
// newline.
TEST(MediaList, AListFileGivesItsPathsFromItsOwnFolder) {
    test::ScopedEnv home("HOME", "/home/pat");
    const std::string text = "# the shelf\n"
                             "games1.img\n"
                             "\n"
                             "   \n"
                             "sub/games2.img\r\n"
                             "/media/floppy\n"
                             "~/more/games3.img\n"
                             " leading blank.img\n"
                             "#games4.img\n"
                             "last.img";
    EXPECT_EQ(media_list_lines(text, "/srv/shelf"),
              (Paths{"/srv/shelf/games1.img", "/srv/shelf/sub/games2.img", "/media/floppy",
                     "/home/pat/more/games3.img", "/srv/shelf/ leading blank.img",
                     "/srv/shelf/last.img"}));
    // An empty folder leaves the path as written, and the root folder must not give a doubled
    // slash.
    EXPECT_EQ(media_list_lines("a.img\n", ""), Paths{"a.img"});
    EXPECT_EQ(media_list_lines("a.img\n", "/"), Paths{"/a.img"});
    EXPECT_EQ(media_list_lines("", "/srv"), Paths{});
}

// Compared character by character, GAMES10 would come before GAMES2; by value it comes last, after
// GAMES3.
TEST(MediaList, APatternGivesItsMatchesInNameOrderNumbersByValue) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.dir("floppies");
    for (const char* name : {"GAMES10.IMG", "GAMES2.IMG", "GAMES1.IMG", "notes.txt", "GAMES3.IMG"})
        t.file(std::string("floppies/") + name);
    test::ScopedEnv home("HOME", t.path().c_str());
    // Starts at a value that is neither success nor ENOENT, so the zero expected below must have
    // been set by the call.
    int error = -1;
    const std::string dir = t.at("floppies/");
    EXPECT_EQ(
        list_media("~/floppies/*.IMG", error),
        (Paths{dir + "GAMES1.IMG", dir + "GAMES2.IMG", dir + "GAMES3.IMG", dir + "GAMES10.IMG"}));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(list_media(t.at("floppies/*.none"), error), Paths{});

    // A list file keeps the order it is written in, so 2 stays ahead of 1 here, unlike in a
    // pattern.
    t.write("shelf.txt", "floppies/GAMES2.IMG\nfloppies/GAMES1.IMG\n");
    EXPECT_EQ(list_media("@" + t.at("shelf.txt"), error),
              (Paths{dir + "GAMES2.IMG", dir + "GAMES1.IMG"}));
    EXPECT_EQ(list_media("@~/shelf.txt", error), (Paths{dir + "GAMES2.IMG", dir + "GAMES1.IMG"}));
    EXPECT_EQ(list_media("@" + t.at("gone.txt"), error), Paths{});
    EXPECT_EQ(error, ENOENT);
}

class Changer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_tool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat is needed (dosfstools)";
    }
    // An empty label leaves out the -n option, which gives an image without a label of its own.
    // The size is 1440 blocks of 1 KiB. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void floppy(const std::string& relative, const char* label) {
        ASSERT_EQ(run_quiet(std::string("mkfs.fat -C ") +
                            (*label ? "-n " + std::string(label) : "") + " " +
                            shell_quoted(t.at(relative)) + " 1440"),
                  0);
    }

    // Must be declared before t, which is bound to this drive's tree; members are initialised in
    // the order of their declaration.
    HostDrive drive{'X', test::Criticals::shown};
    const test::TempTree& t = drive.tree();
};

// The pattern has no extension, so it takes in the two images and the directory GAMES3. The drive
// reports itself not ready both before the first placing and after the last medium. Each
// place_medium is paired with a medium_done before the next one.
TEST_F(Changer, TakesItsMediaOneAfterAnotherAndIsEmptyAfterTheLast) {
    t.dir("shelf");
    floppy("shelf/GAMES1.IMG", "FIRST");
    floppy("shelf/GAMES2.IMG", "");
    t.dir("shelf/GAMES3");
    t.file("shelf/GAMES3/README.TXT", 10);
    dos::map_drive('A', t.at("shelf/GAMES*"));

    // Nothing is in the drive before the first disk is placed.
    EXPECT_EQ(label_of('A'), "(critical)");
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    // Cleared so that the checks in the loop see only errors raised by the media themselves.
    critical_error_text.clear();

    struct Step {
        dos::MediumInDrive medium;
        const char* label;
        const char* first_file;
    };
    for (const Step& s :
         {Step{{"GAMES1.IMG", 1, 3}, "FIRST      ", ""}, Step{{"GAMES2.IMG", 2, 3}, "(none)", ""},
          Step{{"GAMES3", 3, 3}, "(none)", "README.TXT"}}) {
        SCOPED_TRACE(s.medium.name);
        const dos::MediumInDrive in = dos::place_medium('A');
        EXPECT_TRUE(same_medium(in, s.medium)) << in.name << ", " << in.place << " of " << in.count;
        EXPECT_EQ(label_of('A'), s.label);
        dos::FindData found;
        const int rc = dos::find_first("A:\\*.*", 0x37, found);
        // A failed search counts as an empty name, which is what the two floppies without files
        // must give, the labelled one included.
        EXPECT_EQ(rc == 0 ? std::string(found.name) : "", s.first_file);
        EXPECT_TRUE(critical_error_text.empty()) << critical_error_text;
        dos::medium_done('A');
    }
    // Once the media have run out the name is empty and the place zero, but the total stays at 3.
    EXPECT_TRUE(same_medium(dos::place_medium('A'), {"", 0, 3}));
    EXPECT_EQ(label_of('A'), "(critical)");
    EXPECT_EQ(critical_error_text, "Disk A: error Disk drive not ready");
    dos::medium_done('A');
}

// The first medium is placed and passed over, so the label has to reach the second. After
// medium_done, mlabel reads both image files from outside the program, which shows that the label
// was really written to B.IMG and did not go to A.IMG.
TEST_F(Changer, ALabelIsWrittenToTheMediumInTheDrive) {
    floppy("A.IMG", "");
    floppy("B.IMG", "");
    t.write("shelf.txt", "A.IMG\nB.IMG\n");
    dos::map_drive('A', "@" + t.at("shelf.txt"));
    dos::place_medium('A');
    dos::medium_done('A');
    dos::place_medium('A');
    EXPECT_EQ(dos::create_volume_label('A', "SECOND     "), 0);
    EXPECT_EQ(label_of('A'), "SECOND     ");
    dos::medium_done('A');
    EXPECT_NE(
        test::run_output("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + shell_quoted(t.at("B.IMG")) + " ::")
            .find("SECOND"),
        std::string::npos);
    EXPECT_EQ(
        test::run_output("MTOOLS_SKIP_CHECK=1 mlabel -s -i " + shell_quoted(t.at("A.IMG")) + " ::")
            .find("SECOND"),
        std::string::npos);
}

// A missing medium still takes its turn: placing it reports its name and position, 2 of 2, and the
// error appears only when the drive is read.
TEST_F(Changer, SaysWhyAMediumOrTheWholeListIsMissing) {
    floppy("A.IMG", "ONE");
    t.write("shelf.txt", "A.IMG\ngone.img\n");
    dos::map_drive('A', "@" + t.at("shelf.txt"));
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "ONE        ");
    dos::medium_done('A');
    EXPECT_TRUE(same_medium(dos::place_medium('A'), {"gone.img", 2, 2}));
    EXPECT_EQ(label_of('A'), "(critical)");
    const std::string gone = "/gone.img: No such file or directory";
    // Only the end is compared, since the folder in front of it differs from run to run. The whole
    // message must still fit in 78 characters.
    EXPECT_EQ(critical_error_text.substr(critical_error_text.size() - gone.size()), gone);
    EXPECT_LE(critical_error_text.size(), 78u);
    dos::medium_done('A');

    // A pattern without matches and a list file that does not exist both give a total of zero.
    for (const std::string& location : {t.at("none*.img"), "@" + t.at("gone.txt")}) {
        dos::map_drive('B', location);
        critical_error_text.clear();
        EXPECT_TRUE(same_medium(dos::place_medium('B'), {"", 0, 0}));
        EXPECT_EQ(label_of('B'), "(critical)");
        // The last eight characters, "one*.img" and "gone.txt", are enough to show that the
        // message names the location.
        EXPECT_NE(critical_error_text.find(location.substr(location.size() - 8)), std::string::npos)
            << critical_error_text;
        dos::medium_done('B');
    }
}

// Placing and finishing are allowed on drives that are no changer, even on one that is not mapped.
// They return a default medium, raise no critical error and leave the mapped image readable.
TEST_F(Changer, ADriveMappedToOnePlaceNamesNoMedium) {
    floppy("ONE.IMG", "ONE");
    dos::map_drive('A', t.at("ONE.IMG"));
    EXPECT_TRUE(same_medium(dos::place_medium('A'), {}));
    EXPECT_EQ(label_of('A'), "ONE        ");
    dos::medium_done('A');
    EXPECT_TRUE(same_medium(dos::place_medium('X'), {}));
    dos::medium_done('X');
    EXPECT_TRUE(same_medium(dos::place_medium('Q'), {}));  // not mapped
    dos::medium_done('Q');
    EXPECT_TRUE(critical_error_text.empty()) << critical_error_text;
}

TEST_F(Changer, HoldsCdImagesAsWell) {
    if (!test::have_tool("genisoimage")) GTEST_SKIP() << "genisoimage is needed";
    floppy("1.IMG", "FLOPPY");
    t.dir("src");
    t.file("src/README.TXT", 5);
    ASSERT_TRUE(
        test::make_iso("genisoimage -quiet -V 'PROGRAM DISC 2'", t.at("2.ISO"), t.at("src")));
    // Matches 1.IMG and 2.ISO but not the src folder, so a floppy image and a CD image follow each
    // other in one drive.
    dos::map_drive('A', t.at("[12].*"));
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "FLOPPY     ");
    dos::medium_done('A');
    EXPECT_TRUE(same_medium(dos::place_medium('A'), {"2.ISO", 2, 2}));
    // The volume name "PROGRAM DISC 2" has 14 characters and is cut to the 11 of a DOS label.
    EXPECT_EQ(label_of('A'), "PROGRAM DIS");
    dos::FindData found;
    ASSERT_EQ(dos::find_first("A:\\*.*", 0x37, found), 0);
    EXPECT_STREQ(found.name, "README.TXT");
    dos::medium_done('A');
}

// Skips when loop devices are unavailable, and again when attaching one fails in spite of the
// first check.
TEST_F(Changer, HoldsBlockDevicesAsWell) {
    if (const std::string why = test::LoopDevice::unavailable(); !why.empty()) GTEST_SKIP() << why;
    floppy("A.IMG", "IMAGE");
    floppy("dev.img", "DEVICE");
    test::LoopDevice loop(t.at("dev.img"));
    if (loop.path().empty()) GTEST_SKIP() << "losetup could not attach a loop device here";
    // The image is found relative to the list's folder, while the device is given by its absolute
    // path.
    t.write("shelf.txt", "A.IMG\n" + loop.path() + "\n");
    dos::map_drive('A', "@" + t.at("shelf.txt"));
    dos::place_medium('A');
    EXPECT_EQ(label_of('A'), "IMAGE      ");
    dos::medium_done('A');
    // The medium goes by the last part of its path, so /dev/loop0 would be reported as loop0.
    const std::string device = loop.path().substr(loop.path().rfind('/') + 1);
    EXPECT_TRUE(same_medium(dos::place_medium('A'), {device, 2, 2}));
    EXPECT_EQ(label_of('A'), "DEVICE     ");
    dos::medium_done('A');
}

}  // namespace
}  // namespace talliver
