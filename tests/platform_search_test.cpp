#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "platform/drives/host_labels.h"
#include "platform/host_testing.h"
#include "tests/support/host_drive.h"

namespace talliver {
namespace {

using test::HostDrive;
using test::search_names;
using Names = std::vector<std::string>;

// Gathers entries by DOS name, which loses their order; search_names is used where order counts.
// found carries the search from one call to the next, so each entry is stored as a copy. An error
// at the start simply gives an empty map.
std::map<std::string, dos::FindData> search_all(const std::string& pattern) {
    std::map<std::string, dos::FindData> entries;
    dos::FindData found;
    for (int rc = dos::find_first(pattern, 0x37, found); rc == 0; rc = dos::find_next(found))
        entries[found.name] = found;
    return entries;
}

// The year since 1980 goes in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4. 1989-03-05
// is 4608 + 96 + 5 = 4709. Seven bits hold at most 127, which is why 2107 is the last year.
constexpr std::uint16_t dos_date(int y, int m, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | m << 5 | d);
}
// Hours go in bits 11 to 15, minutes in 5 to 10 and seconds, halved, in 0 to 4. An odd second is
// lost: 13:05:07 and 13:05:06 both give 26787.
constexpr std::uint16_t dos_time(int h, int m, int s) {
    return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
}

TEST(HostSearch, AttributeBytesFollowTheHostEntry) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.file("plain.txt");
    t.file("locked.txt", 0, -1, 0444);
    t.file(".hidden");
    t.dir("sub");
    t.dir(".git");
    t.dir("locked", 0555);
    ASSERT_EQ(mkfifo(t.at("pipe").c_str(), 0644), 0);
    t.link("to-file", "plain.txt");
    t.link("to-dir", "sub");
    t.link("dangling", "nowhere/at/all");

    auto e = search_all(drive.dos("*.*"));
    // 0x20 is a file with its archive bit, 0x01 read-only, 0x02 hidden, 0x04 system and 0x10 a
    // directory. A dot name is hidden and loses its dot in the alias, so .git gives GIT~1 with
    // 0x12; the fifo counts as a system file, 0x24.
    EXPECT_EQ(e["PLAIN.TXT"].attribute, 0x20);
    EXPECT_EQ(e["LOCKED.TXT"].attribute, 0x21);
    EXPECT_EQ(e["HIDDEN~1"].attribute, 0x22);
    EXPECT_EQ(e["SUB"].attribute, 0x10);
    EXPECT_EQ(e["GIT~1"].attribute, 0x12);
    EXPECT_EQ(e["LOCKED"].attribute, 0x10);  // never read-only
    EXPECT_EQ(e["PIPE"].attribute, 0x24);
    // Links are files with their own size, whatever they point at.
    EXPECT_EQ(e["TO-FILE"].attribute, 0x20);
    // The size of a link is the length of the target's text: 9 for "plain.txt" and 14 for
    // "nowhere/at/all". That is also why a dangling link can be listed without trouble.
    EXPECT_EQ(e["TO-FILE"].size, 9u);
    EXPECT_EQ(e["TO-DIR"].attribute, 0x20);
    EXPECT_EQ(e["DANGLING"].attribute, 0x20);
    EXPECT_EQ(e["DANGLING"].size, 14u);
    EXPECT_EQ(e["SUB"].size, 0u);
}

TEST(HostSearch, MountPointsInsideTheTreeCarryTheSystemBit) {
    struct stat root, proc;
    // The test needs /proc on a different device from the root, since that difference is what
    // marks a mount point.
    if (stat("/", &root) != 0 || stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "no /proc mount to look at";
    HostDrive drive;
    dos::map_drive('X', "/");
    auto e = search_all("X:\\*.*");
    ASSERT_TRUE(e.count("PROC"));
    // Directory and system bits together, 0x10 + 0x04.
    EXPECT_EQ(e["PROC"].attribute, 0x14);
}

TEST(HostSearch, DatesAndTimesInLocalTimeWithTheDosLimits) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.file("a", 0, 605106307);     // 1989-03-05 13:05:07 UTC
    t.file("b", 0, 315532800);     // 1980-01-01 00:00:00
    t.file("c", 0, 0);             // 1970: before the first DOS date
    t.file("d", 0, -86400 * 400);  // before 1970
    t.file("e", 0, 4354819199);    // 2107-12-31 23:59:59
    t.file("f", 0, 4354819200);    // 2108-01-01 00:00:00
    t.file("g", 0, 4417977600);    // 2110
    auto e = search_all(drive.dos("*.*"));
    EXPECT_EQ(e["A"].date, dos_date(1989, 3, 5));
    EXPECT_EQ(e["A"].time, dos_time(13, 5, 6));
    // B lies exactly on the first DOS moment and the others before it. The time is held at
    // midnight along with the date, so no odd hour is left from the real value.
    for (const char* early : {"B", "C", "D"}) {
        EXPECT_EQ(e[early].date, dos_date(1980, 1, 1)) << early;
        EXPECT_EQ(e[early].time, 0) << early;
    }
    // E is the last second that still fits and becomes 58 by halving. F and G are past the end and
    // must stop at that same value instead of wrapping to 1980.
    for (const char* late : {"E", "F", "G"}) {
        EXPECT_EQ(e[late].date, dos_date(2107, 12, 31)) << late;
        EXPECT_EQ(e[late].time, dos_time(23, 59, 58)) << late;
    }
    // EST5 is five hours behind UTC, so 13:05 turns into 08:05. The C library takes up a new TZ at
    // tzset(), and UTC is set again below for the tests that follow.
    setenv("TZ", "EST5", 1);
    tzset();
    e = search_all(drive.dos("*.*"));
    EXPECT_EQ(e["A"].time, dos_time(8, 5, 6));
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(HostSearch, SizesStopAtTheLargestSignedThirtyTwoBitNumber) {
    HostDrive drive;
    const auto& t = drive.tree();
    const struct {
        const char* name;
        long long size;
        std::uint32_t shown;
    } sizes[] = {
        {"EMPTY", 0, 0},
        {"SMALL", 100, 100},
        {"MAX", 2147483647LL, 2147483647u},
        {"TWOGIB", 2147483648LL, 2147483647u},
        {"FOURGIB", 4294967295LL, 2147483647u},
        {"OVER4GIB", 4294967296LL + 5, 2147483647u},
    };
    for (const auto& s : sizes) t.file(s.name, s.size);
    auto e = search_all(drive.dos("*.*"));
    for (const auto& s : sizes) EXPECT_EQ(e[s.name].size, s.shown) << s.name;
}

TEST(HostSearch, FixedOrderDotEntriesFirstInSubdirectoriesOnly) {
    HostDrive drive;
    const auto& t = drive.tree();
    for (const char* name : {"zeta", "Alpha", "beta.txt", "ALPHA.TXT", "_under"}) t.file(name);
    t.dir("Mid");
    t.file("Mid/inner");
    // By the host names' bytes: upper case before "_" before lower case.
    const Names root = {"ALPHA.TXT", "ALPHA", "MID", "_UNDER", "BETA.TXT", "ZETA"};
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x37), root);
    EXPECT_EQ(search_names(drive.dos("MID\\*.*"), 0x37), (Names{".", "..", "INNER"}));

    dos::FindData found;
    ASSERT_EQ(dos::find_first(drive.dos("MID\\*.*"), 0x37, found), 0);
    // The first entry found is ".", and it has to look like a directory.
    EXPECT_EQ(found.attribute, 0x10);

    // Another directory made in another order gives the same aliases in the same order.
    t.dir("again");
    for (const char* name : {"_under", "ALPHA.TXT", "zeta", "beta.txt", "Alpha"})
        t.file(std::string("again/") + name);
    t.dir("again/Mid");
    const Names again = search_names(drive.dos("AGAIN\\*.*"), 0x37);
    // A subdirectory starts with "." and "..", which the root does not have, so the two are
    // stepped over before comparing.
    EXPECT_EQ(Names(again.begin() + 2, again.end()), root);
}

TEST(HostSearch, TheMaskKeepsHiddenSystemAndDirectoryEntriesOut) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.file("normal");
    t.file("ronly", 0, -1, 0444);
    t.file(".hid");
    t.dir("dir");
    ASSERT_EQ(mkfifo(t.at("fifo").c_str(), 0644), 0);
    // A mask of 0 still lets read-only files through. The hidden, system and directory bits each
    // admit one more kind of entry and never shut out the normal files.
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x00), (Names{"NORMAL", "RONLY"}));
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x02), (Names{"HID~1", "NORMAL", "RONLY"}));
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x04), (Names{"FIFO", "NORMAL", "RONLY"}));
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x10), (Names{"DIR", "NORMAL", "RONLY"}));
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x37),
              (Names{"HID~1", "DIR", "FIFO", "NORMAL", "RONLY"}));
    EXPECT_EQ(search_names(drive.dos("N*"), 0x37), (Names{"NORMAL"}));
}

TEST(HostSearch, FailuresGiveTheirErrorNumbers) {
    HostDrive drive;
    const auto& t = drive.tree();
    dos::FindData found;
    // The root has no dot entries, so an empty drive finds nothing at once. The empty subdirectory
    // further down still gives "." and "..".
    EXPECT_EQ(dos::find_first(drive.dos("*.*"), 0x37, found), dos::ERR_NO_MORE_FILES);
    EXPECT_STREQ(dos::error_text(dos::ERR_NO_MORE_FILES), "No such file or directory");
    EXPECT_EQ(dos::find_first(drive.dos("NOWHERE\\*.*"), 0x37, found), dos::ERR_PATH_NOT_FOUND);
    t.file("file");
    // A file used as a directory is a bad path, the same as a name that is not there.
    EXPECT_EQ(dos::find_first(drive.dos("FILE\\*.*"), 0x37, found), dos::ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos::find_first(drive.dos("*.TXT"), 0x37, found), dos::ERR_NO_MORE_FILES);
    t.dir("empty");
    EXPECT_EQ(search_names(drive.dos("EMPTY\\*.*"), 0x37), (Names{".", ".."}));
    // None of these failures concerns the drive itself, so none may be reported as critical.
    EXPECT_TRUE(HostDrive::criticals().empty());

    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    t.dir("closed", 0);
    EXPECT_EQ(dos::find_first(drive.dos("CLOSED\\*.*"), 0x37, found), dos::ERR_ACCESS_DENIED);
    EXPECT_STREQ(dos::error_text(dos::ERR_ACCESS_DENIED), "Permission denied");
}

TEST(HostSearch, AnUnmappedOrMissingDriveIsNotReady) {
    HostDrive drive;
    dos::unmap_drive('Q');
    // R has a mapping, but the folder was never made. It must behave just like Q, which has no
    // mapping.
    dos::map_drive('R', drive.tree().at("gone"));
    dos::FindData found;
    EXPECT_EQ(dos::find_first("Q:\\*.*", 0x37, found), dos::ERR_CRITICAL);
    EXPECT_EQ(dos::find_first("r:\\*.*", 0x37, found), dos::ERR_CRITICAL);
    dos::DiskSpace space;
    // Here drives count from A as 1, so 17 is Q, while the drive in a critical entry counts from 0
    // and gives 16.
    EXPECT_EQ(dos::get_disk_space(17, space), dos::ERR_CRITICAL);
    const auto& calls = HostDrive::criticals();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.code, dos::CRIT_NOT_READY);
        EXPECT_TRUE(call.disk_error);
    }
    EXPECT_EQ(calls[0].drive, 'Q' - 'A');
    EXPECT_EQ(calls[1].drive, 'R' - 'A');
    EXPECT_EQ(calls[2].drive, 'Q' - 'A');
}

TEST(HostSearch, FreeSpaceComesOutWholeAndCapped) {
    HostDrive drive;
    dos::DiskSpace space;
    ASSERT_EQ(dos::get_disk_space(drive.letter() - 'A' + 1, space), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(drive.tree().path().c_str(), &vfs), 0);
    // f_bavail is the space open to ordinary users, counted in units of f_frsize. The product is
    // worked out in 64 bits and then capped at the largest 32-bit number.
    const unsigned long long host = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    const unsigned long long expected = std::min(host, 4294967295ULL);
    const std::uint32_t product =
        space.available_clusters * space.sectors_per_cluster * space.bytes_per_sector;
    // Free space moves while tests run beside this one: allow a few megabytes.
    EXPECT_NEAR(static_cast<double>(product), static_cast<double>(expected), 64.0 * 1024 * 1024);
    // The same product again, but 64 bits wide because of the cast. The two agree only if the
    // three numbers multiply without running over 32 bits, as a DOS program would multiply them.
    EXPECT_EQ(static_cast<unsigned long long>(space.available_clusters) *
                  space.sectors_per_cluster * space.bytes_per_sector,
              product);
    EXPECT_EQ(dos::get_disk_space(0, space), dos::ERR_INVALID_DRIVE);
}

TEST(HostLabels, ADirectoryThatIsNoMountRootHasNoLabelAndTakesNone) {
    HostDrive drive;
    char raw[11];
    EXPECT_EQ(dos::find_volume_label(drive.letter(), raw), dos::ERR_NO_MORE_FILES);
    // A mask of 0x08 asks for volume labels, so a drive without one gives an empty list.
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x08), Names{});
    // Labels are passed as 11 characters filled up with spaces. Both changes end as critical
    // errors, unlike the search for a label, which just finds nothing.
    EXPECT_EQ(dos::create_volume_label(drive.letter(), "NEWLABEL   "), dos::ERR_CRITICAL);
    EXPECT_EQ(dos::rename_volume_label(drive.letter(), "NEWLABEL   "), dos::ERR_CRITICAL);
    const auto& calls = HostDrive::criticals();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, dos::CRIT_UNKNOWN_COMMAND);
    EXPECT_EQ(calls[0].drive, drive.letter() - 'A');
}

TEST(HostLabels, LabelsAreNamedByTheirDeviceAndMadePrintable) {
    // The result is 11 characters long in each case, by filling with spaces or by cutting. The
    // accented letter takes two bytes but becomes one underscore, and the tab becomes another.
    EXPECT_EQ(dos::host::label_bytes("MYDISK"), "MYDISK     ");
    EXPECT_EQ(dos::host::label_bytes("a much longer label"), "a much long");
    EXPECT_EQ(dos::host::label_bytes("Caf\xc3\xa9\tX"), "Caf__X     ");

    // Any block device stands in for the filesystem's.
    struct stat dev;
    std::string device;
    for (const char* candidate :
         {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1", "/dev/ram0"})
        if (stat(candidate, &dev) == 0 && S_ISBLK(dev.st_mode)) {
            // The loop stops at once, so dev still describes the chosen device when it is used
            // below.
            device = candidate;
            break;
        }
    if (device.empty()) GTEST_SKIP() << "no block device to name";
    test::TempTree by_label;
    // A link to something else comes along, so the match has to be made by device number and not
    // by taking whatever is there. The backslash and x20 are literally in the link's name and
    // stand for a space in the label.
    by_label.link("OTHER", "/dev/null");
    by_label.link("MY\\x20DISK", device);
    EXPECT_EQ(dos::host::device_label(dev.st_rdev, by_label.path().c_str()), "MY DISK");
    // No link leads to this device number, so there is no label to give.
    EXPECT_EQ(dos::host::device_label(dev.st_rdev + 12345, by_label.path().c_str()), "");
}

}  // namespace
}  // namespace talliver

namespace talliver {
namespace {

// Subdirectories are read ahead while their parent is listed; what the
// search then gives must still be the directory as it is.
TEST(HostSearch, ReadingsAheadNeverHideAChange) {
    HostDrive drive;
    const auto& t = drive.tree();
    for (const char* dir : {"A", "B", "C"}) {
        t.dir(dir);
        for (const char* file : {"ONE", "TWO"}) t.file(std::string(dir) + "/" + file, 10);
    }
    // Older than the margin within which a reading is never trusted.
    usleep(120'000);
    // Lists one directory and keeps the sizes in search order, leaving out "." and "..". A stale
    // reading shows up here as an old size.
    auto sizes = [&](const char* dir) {
        std::vector<std::uint32_t> out;
        dos::FindData found;
        for (int rc = dos::find_first(drive.dos(dir) + "\\*.*", 0x37, found); rc == 0;
             rc = dos::find_next(found))
            if (found.name[0] != '.') out.push_back(found.size);
        return out;
    };
    using Sizes = std::vector<std::uint32_t>;
    // The second round repeats the first on an unchanged tree, so results have to be the same
    // whether they come from the disk or from an earlier reading.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(search_names(drive.dos("*.*"), 0x37), (Names{"A", "B", "C"}));
        EXPECT_EQ(sizes("A"), (Sizes{10, 10}));
        EXPECT_EQ(search_names(drive.dos("B\\*.*"), 0x37), (Names{".", "..", "ONE", "TWO"}));
    }
    // A new entry changes the directory itself.
    search_names(drive.dos("*.*"), 0x37);
    t.file("B/THREE", 3);
    EXPECT_EQ(search_names(drive.dos("B\\*.*"), 0x37), (Names{".", "..", "ONE", "THREE", "TWO"}));
    // A file changed in place: a new walk from the root reads again.
    search_names(drive.dos("*.*"), 0x37);
    usleep(20'000);
    // A new size inside an existing file leaves the directory's own time alone, so looking at C
    // would not reveal it.
    t.file("C/ONE", 77);
    search_names(drive.dos("*.*"), 0x37);
    EXPECT_EQ(sizes("C"), (Sizes{77, 10}));
    // The program's own writes drop what was read ahead of them.
    search_names(drive.dos("*.*"), 0x37);
    usleep(20'000);
    int error = -1;
    dos::File f = dos::open_file(drive.dos("A\\TWO"), dos::OpenMode::write_binary, error);
    ASSERT_TRUE(f.write("12345"));
    ASSERT_EQ(f.close(), 0);
    // No listing of the root comes between the write and this one, so the write itself has to make
    // the search see 5 bytes in place of 10.
    EXPECT_EQ(sizes("A"), (Sizes{10, 5}));
}

// A walk opens a directory it found in its parent's listing in one call;
// whatever has happened to it since is listed as the path now names it,
// as a walk that resolved the path level by level again would.
TEST(HostSearch, ADirectoryChangedAfterItsParentsListingIsListedAsThePathNamesItNow) {
    HostDrive drive;
    const auto& t = drive.tree();
    for (const char* dir : {"KEPT", "MOVED", "GONE", "LINKED", "OTHER"}) {
        t.dir(dir);
        t.file(std::string(dir) + "/" + dir, 1);
    }
    t.dir("KEPT/DEEP");
    t.file("KEPT/DEEP/DEEPER", 1);
    usleep(120'000);
    EXPECT_EQ(search_names(drive.dos("*.*"), 0x37),
              (Names{"GONE", "KEPT", "LINKED", "MOVED", "OTHER"}));
    // Replaced by a new directory of the same name, renamed away, and
    // replaced by a link to another directory of the drive.
    ASSERT_EQ(::rename(t.at("MOVED").c_str(), t.at("MOVED.OLD").c_str()), 0);
    t.dir("MOVED");
    t.file("MOVED/NEW", 1);
    ASSERT_EQ(::rename(t.at("GONE").c_str(), t.at("ELSEWHER").c_str()), 0);
    ASSERT_EQ(::rename(t.at("LINKED").c_str(), t.at("LINKED.OLD").c_str()), 0);
    t.link("LINKED", "OTHER");
    EXPECT_EQ(search_names(drive.dos("KEPT\\*.*"), 0x37), (Names{".", "..", "DEEP", "KEPT"}));
    EXPECT_EQ(search_names(drive.dos("MOVED\\*.*"), 0x37), (Names{".", "..", "NEW"}));
    dos::FindData found;
    EXPECT_EQ(dos::find_first(drive.dos("GONE\\*.*"), 0x37, found), dos::ERR_PATH_NOT_FOUND);
    // A link the path names is followed, as it always was.
    EXPECT_EQ(search_names(drive.dos("LINKED\\*.*"), 0x37), (Names{".", "..", "OTHER"}));
    // Found below a directory listed through its new way, and moved too.
    ASSERT_EQ(::rename(t.at("KEPT/DEEP").c_str(), t.at("KEPT/MOVED").c_str()), 0);
    EXPECT_EQ(dos::find_first(drive.dos("KEPT\\DEEP\\*.*"), 0x37, found), dos::ERR_PATH_NOT_FOUND);
}

// The order of a listing against a plain sort of the host names' bytes, on
// generated names: shared heads of every length around eight bytes, bytes
// above 7Fh, names that are heads of others.
TEST(HostSearch, ListingOrderIsTheHostNamesBytesOnGeneratedNames) {
    HostDrive drive;
    const auto& t = drive.tree();
    std::mt19937 random(29);
    const std::string bytes = "AaBb0_~.-\x01\x7f\x80\xe9\xff";
    std::set<std::string> names;
    const std::string heads[] = {"",          "SAMEHEAD", "SAMEHEA",
                                 "SAMEHEADS", "same",     "\xe9\xe9\xe9\xe9"};
    while (names.size() < 400) {
        std::string name = heads[random() % std::size(heads)];
        for (unsigned k = random() % 5; k > 0; --k) name += bytes[random() % bytes.size()];
        if (name.empty() || name == "." || name == "..") continue;
        if (names.insert(name).second) t.file(name);
    }
    std::vector<std::string> listed;
    dos::FindData found;
    for (int rc = dos::find_first(drive.dos("*.*"), 0x37, found); rc == 0;
         rc = dos::find_next(found))
        listed.push_back(found.long_name.empty() ? found.name : found.long_name);
    EXPECT_EQ(listed, std::vector<std::string>(names.begin(), names.end()));
}

}  // namespace
}  // namespace talliver
