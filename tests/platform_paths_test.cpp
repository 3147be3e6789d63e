#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "platform/drives/host_drives.h"
#include "platform/host_testing.h"
#include "tests/support/host_drive.h"

namespace talliver {
namespace {

using test::HostDrive;
using test::search_names;
using Names = std::vector<std::string>;

// Reads in pieces of up to 256 bytes until a read gives 0 or less. error holds the result of the
// open alone; a failed open gives an empty text, so callers have to look at error to tell it from
// an empty file.
std::string read_all(const std::string& dos_path, int& error) {
    dos::File f = dos::open_file(dos_path, dos::OpenMode::read_binary, error);
    std::string text;
    char buffer[256];
    for (long n; f.is_open() && (n = f.read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(DosPaths, ComponentsMatchShortNamesInEitherCase) {
    HostDrive drive;
    const auto& t = drive.tree();
    // "Sub Dir" holds a space, so its DOS name is SUBDIR~1. The four spellings differ in case, in
    // the kind of slash and in steps through "." and "..", and must all reach the same file.
    t.dir("Data");
    t.dir("Data/Sub Dir");
    t.write("Data/Sub Dir/notes.txt", "found");
    int error = -1;
    for (const char* path :
         {"X:\\DATA\\SUBDIR~1\\NOTES.TXT", "x:\\data\\subdir~1\\notes.txt",
          "X:/Data/SubDir~1/Notes.Txt", "X:\\DATA\\.\\SUBDIR~1\\..\\SUBDIR~1\\NOTES.TXT"}) {
        EXPECT_EQ(read_all(path, error), "found") << path;
        EXPECT_EQ(error, 0) << path;
    }
    // The host's long names are not DOS names.
    read_all("X:\\DATA\\SUB DIR\\NOTES.TXT", error);
    // The directory part did not match, so this is a path error. In the next case the directories
    // are found and just the last name is missing, which is a file error.
    EXPECT_EQ(error, dos::ERR_PATH_NOT_FOUND);
    read_all("X:\\DATA\\SUBDIR~1\\MISSING.TXT", error);
    EXPECT_EQ(error, dos::ERR_FILE_NOT_FOUND);
}

TEST(DosPaths, DotDotNeverLeadsAboveTheRoot) {
    test::TempTree outside;
    outside.dir("drive");
    outside.write("SECRET.TXT", "outside");
    outside.write("drive/INSIDE.TXT", "inside");
    HostDrive drive;
    // The drive's root is a subfolder, so there is a real file one level up that a true ".." would
    // reach.
    dos::map_drive('X', outside.at("drive"));
    int error = -1;
    EXPECT_EQ(read_all("X:\\..\\SECRET.TXT", error), "");
    // ".." at the root stays at the root, so the path means X:\SECRET.TXT. That name is not on the
    // drive, hence a missing file and not a bad path. Three steps up end in the same place, where
    // INSIDE.TXT is found.
    EXPECT_EQ(error, dos::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(read_all("X:\\..\\..\\..\\INSIDE.TXT", error), "inside");
    EXPECT_EQ(search_names("X:\\..\\*.*", 0x37), (Names{"INSIDE.TXT"}));
}

// A link is a file in a listing, so a scan records it and never goes
// through it; a path the user names (an inventory directory C:\\INV that
// is a link to the real folder) goes through a link to a directory. A link
// to a file is still not opened.
TEST(DosPaths, LinksAreFilesInListingsAndWaysThroughNamedPaths) {
    test::TempTree outside;
    outside.write("SECRET.TXT", "outside");
    HostDrive drive;
    drive.tree().link("OUT", outside.path());
    drive.tree().link("SECRET.TXT", outside.at("SECRET.TXT"));
    dos::FindData found;
    ASSERT_EQ(dos::find_first("X:\\OUT", 0x37, found), 0);
    EXPECT_EQ(found.attribute & dos::ATTR_DIRECTORY, 0u);
    int error = -1;
    EXPECT_EQ(read_all("X:\\OUT\\SECRET.TXT", error), "outside");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(dos::change_directory("X:\\OUT"), 0);
    EXPECT_EQ(dos::change_directory("X:\\"), 0);
    read_all("X:\\SECRET.TXT", error);
    EXPECT_EQ(error, dos::ERR_ACCESS_DENIED);
}

TEST(DosPaths, EachDriveKeepsItsOwnCurrentDirectory) {
    HostDrive drive;
    HostDrive other('Y');
    dos::map_drive('X', drive.tree().path());
    drive.tree().dir("UTIL");
    drive.tree().write("UTIL/TOOL.EXE", "tool");
    other.tree().dir("DOCS");
    ASSERT_EQ(dos::change_directory("X:\\UTIL"), 0);
    // No backslash after the colon, so the path starts from Y's current directory, and the lower
    // case does not matter.
    ASSERT_EQ(dos::change_directory("y:docs"), 0);
    int error = -1;
    // X is still in UTIL although Y was changed after it. A backslash after the colon starts from
    // the root again, as the listing with UTIL shows.
    EXPECT_EQ(read_all("X:TOOL.EXE", error), "tool");
    EXPECT_EQ(search_names("X:*.*", 0x37), (Names{".", "..", "TOOL.EXE"}));
    EXPECT_EQ(search_names("Y:*.*", 0x37), (Names{".", ".."}));
    EXPECT_EQ(search_names("X:\\*.*", 0x37), (Names{"UTIL"}));
    EXPECT_EQ(dos::change_directory("X:\\NOWHERE"), dos::ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos::change_directory("X:\\UTIL\\TOOL.EXE"), dos::ERR_PATH_NOT_FOUND);
    EXPECT_EQ(search_names("X:*.*", 0x37).size(), 3u);  // unchanged by the failures

    dos::map_drive('C', drive.tree().path());
    EXPECT_EQ(dos::current_drive(), 'C');
    // Without a letter the path belongs to the current drive, C. The full name comes back with the
    // letter in front, and the root keeps its closing backslash.
    ASSERT_EQ(dos::change_directory("\\UTIL"), 0);
    std::string full;
    ASSERT_EQ(dos::get_current_directory(full), 0);
    EXPECT_EQ(full, "C:\\UTIL");
    ASSERT_EQ(dos::change_directory("C:\\"), 0);
    ASSERT_EQ(dos::get_current_directory(full), 0);
    EXPECT_EQ(full, "C:\\");
}

TEST(DosPaths, AnUnmappedDriveIsNotReadyForEveryService) {
    HostDrive drive;
    dos::unmap_drive('Q');
    int error = -1;
    dos::File f = dos::open_file("Q:\\FILE.TXT", dos::OpenMode::write_binary, error);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(error, dos::ERR_CRITICAL);
    EXPECT_EQ(dos::change_directory("Q:\\"), dos::ERR_CRITICAL);
    EXPECT_EQ(dos::make_directory("Q:\\NEW"), dos::ERR_CRITICAL);
    char raw[11];
    EXPECT_EQ(dos::find_volume_label('Q', raw), dos::ERR_CRITICAL);
    // One entry for each of the four calls above: open, change, make and label. None is skipped
    // and none reports twice.
    EXPECT_EQ(HostDrive::criticals().size(), 4u);
    for (const auto& call : HostDrive::criticals()) {
        EXPECT_EQ(call.code, dos::CRIT_NOT_READY);
        EXPECT_EQ(call.drive, 'Q' - 'A');
    }
    // A digit is no drive letter at all, so this is an ordinary error number and not a drive that
    // is not ready.
    EXPECT_EQ(dos::change_directory("1:\\"), dos::ERR_INVALID_DRIVE);
}

TEST(DosPaths, TheDriveMapComesFromTheEnvironmentThenTheDrivesFolder) {
    HostDrive drive;
    // A HostDrive sets a test map, which would come before the sources under test.
    dos::clear_drive_maps();
    test::TempTree config;
    config.dir("talliver");
    config.dir("talliver/drives");
    config.link("talliver/drives/n:", drive.tree().path());
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("TALLIVER_DRIVE_M", drive.tree().path().c_str(), 1);
    unsetenv("TALLIVER_DRIVE_N");
    unsetenv("TALLIVER_DRIVE_O");
    drive.tree().write("HERE.TXT", "here");
    EXPECT_EQ(dos::host::drive_location('M' - 'A'), drive.tree().path());
    // The location is the link itself and not the folder it points to. A link is followed here, as
    // the root of a drive, though not inside one.
    EXPECT_EQ(dos::host::drive_location('N' - 'A'), config.at("talliver/drives/n:"));
    EXPECT_EQ(dos::host::drive_location('O' - 'A'), "");
    int error = -1;
    EXPECT_EQ(read_all("N:\\HERE.TXT", error), "here");
    // The environment comes first; a test map before both.
    setenv("TALLIVER_DRIVE_N", "/nonexistent/place", 1);
    read_all("N:\\HERE.TXT", error);
    // The environment wins even when its folder does not exist: the drive is then not ready, and
    // the working link in the drives folder is not tried.
    EXPECT_EQ(error, dos::ERR_CRITICAL);
    dos::map_drive('N', drive.tree().path());
    EXPECT_EQ(read_all("N:\\HERE.TXT", error), "here");
    unsetenv("TALLIVER_DRIVE_M");
    unsetenv("TALLIVER_DRIVE_N");
    unsetenv("XDG_CONFIG_HOME");

    // C: with no mapping is the directory the program started in.
    unsetenv("TALLIVER_DRIVE_C");
    dos::clear_drive_maps();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(dos::host::drive_location(dos::host::DRIVE_C), cwd);
}

}  // namespace
}  // namespace talliver
