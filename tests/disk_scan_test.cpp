#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen.h"
#include "inventory/disk_scan.h"
#include "platform/host_testing.h"
#include "store/beyond_records.h"
#include "store/catalogue.h"
#include "tests/support/fat_image.h"
#include "tests/support/host_drive.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr int ENTER = KEY_ENTER_CODE;

struct Directory {
    std::string disk;
    std::string subdir;
    int file_count;
    std::vector<std::string> files;
    bool operator==(const Directory&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Directory& d) {
    out << "[" << d.disk << "|" << d.subdir << "|" << d.file_count << "|";
    for (const auto& f : d.files) out << f << ",";
    return out << "]";
}

std::vector<Directory> catalogue_of(const Inventory& inventory) {
    std::vector<Directory> out;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        Directory dir{d->disk_name, d->subdir, d->file_count, {}};
        for (const FileEntry* f = d->files; f; f = f->next) dir.files.push_back(f->file_name);
        out.push_back(dir);
    }
    return out;
}

const DiskEntry* find_dir(const Inventory& inventory, std::string_view subdir) {
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
        if (subdir == d->subdir) return d;
    return nullptr;
}

const FileEntry* find_file(const DiskEntry* dir, std::string_view name) {
    for (const FileEntry* f = dir ? dir->files : nullptr; f; f = f->next)
        if (name == f->file_name) return f;
    return nullptr;
}

std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

class DiskScan : public ::testing::Test {
protected:
    // Names the disk, describes it, and scans it; keys are whatever else the
    // dialogues of this scan need (notices answered).
    Flow scan(const std::string& name, const std::string& description = "desc") {
        console.type(name).key(ENTER).type(description).key(ENTER);
        char drive_spec[64] = "A:\\*.*";
        std::memcpy(spec_before, drive_spec, sizeof drive_spec);
        Flow flow = scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26");
        EXPECT_EQ(std::memcmp(drive_spec, spec_before, sizeof drive_spec), 0)
            << "scan_spec restored";
        return flow;
    }

    test::HostDrive drive{'A', test::Criticals::shown};
    test::ScriptedConsole console;
    Inventory inventory;
    FileEntry work{};
    char spec_before[64] = {};
};

TEST_F(DiskScan, BreadthFirstReadingAndCatalogueOrder) {
    drive.make_dir("A/B/C");
    drive.make_dir("D");
    drive.make_file("ROOT.TXT", 5);
    drive.make_file("A/B/C/DEEP.DAT", 7);
    drive.make_file("D/Z.TXT");
    drive.make_file("D/M.TXT");
    ASSERT_EQ(scan("disk1"), Flow::go_on);

    const std::string disk = "DISK1      ";
    std::vector<Directory> want = {
        {disk, " ", 1, {"ROOT    .TXT"}},
        {disk, "A", 0, {}},
        {disk, "A\\B", 0, {}},
        {disk, "A\\B\\C", 1, {"DEEP    .DAT"}},
        {disk, "D", 2, {"M       .TXT", "Z       .TXT"}},
    };
    EXPECT_EQ(catalogue_of(inventory), want);

    // Records of a fresh catalogue are made at ascending addresses, so their
    // addresses tell the order in which the directories were read.
    std::vector<const DiskEntry*> made;
    for (const char* subdir : {" ", "A", "D", "A\\B", "A\\B\\C"})
        made.push_back(find_dir(inventory, subdir));
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end(), std::less<const DiskEntry*>()));

    const DiskEntry* root = inventory.first_disk;
    for (const DiskEntry* d = root; d; d = d->next) {
        EXPECT_STREQ(d->date_taken, "12/20/26");
        EXPECT_STREQ(d->description, pad("desc", 30).c_str());
        EXPECT_EQ(d->free_space, root->free_space);
        EXPECT_EQ(d->number, 0);
        for (const FileEntry* f = d->files; f; f = f->next) EXPECT_EQ(f->disk, d);
    }
    EXPECT_GT(root->free_space, 0u);
    EXPECT_EQ(find_file(root, "ROOT    .TXT")->size, 5);
    EXPECT_EQ(find_file(root, "ROOT    .TXT")->attribute, 0x20);

    // The scan screen: the disk name and the last directory's file in the window.
    EXPECT_EQ(console.text(4, 50, 11), disk);
    EXPECT_EQ(console.text(10, 50, 12), "DEEP    .DAT");
    EXPECT_EQ(console.attr(10, 50), scheme.accent);
    for (int row = 6; row <= 8; ++row) EXPECT_EQ(console.text(row, 47, 24), std::string(24, ' '));
}

TEST_F(DiskScan, FileTimesDatesAndTheRollingWindow) {
    struct Case {
        const char* name;
        std::time_t mtime;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"F1", test::utc(1989, 3, 5, 0, 0), " 3/05/89", "12:00a"},
        {"F2", test::utc(1989, 3, 5, 0, 15), " 3/05/89", " 0:15a"},
        {"F3", test::utc(2000, 12, 31, 12, 0), "12/31/00", "12:00a"},
        {"F4", test::utc(2026, 1, 9, 23, 59, 59), " 1/09/26", "11:59p"},
        {"F5", test::utc(1995, 7, 4, 13, 5), " 7/04/95", " 1:05p"},
        {"F6", test::utc(1995, 7, 4, 9, 7), " 7/04/95", " 9:07a"},
    };
    for (const Case& c : cases) drive.make_file(c.name, 1, c.mtime);
    ASSERT_EQ(scan("T"), Flow::go_on);
    for (const Case& c : cases) {
        const FileEntry* f = find_file(inventory.first_disk, pad(c.name, 12));
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_STREQ(f->date, c.date) << c.name;
        EXPECT_STREQ(f->time, c.time) << c.name;
    }
    // Six files in a five-row window: the sixth took row 10 again.
    EXPECT_EQ(console.text(10, 50, 12), pad("F6", 12));
    EXPECT_EQ(console.text(11, 50, 12), pad("F2", 12));
    EXPECT_EQ(console.text(14, 50, 12), pad("F5", 12));
}

TEST_F(DiskScan, AnEmptyRootIsNotRecordedAndTheOldInventoryStays) {
    drive.make_dir("OLD");
    drive.make_file("OLD/KEEP.TXT");
    ASSERT_EQ(scan("SAME"), Flow::go_on);
    std::vector<Directory> before = catalogue_of(inventory);
    drive.remove("OLD");

    console.type("SAME").key(ENTER).key('x');
    char drive_spec[64] = "A:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/21/26"),
              Flow::go_on);
    EXPECT_EQ(catalogue_of(inventory), before);
    EXPECT_EQ(console.keys_left(), 0u);  // no description was asked
    EXPECT_EQ(console.text(21, 2, 30), pad("", 30));
    EXPECT_EQ(console.text(22, 2, 23), pad("", 23));
    EXPECT_TRUE(open_error_text.empty());
}

TEST_F(DiskScan, AnAbandonedNameLeavesTheCatalogueAlone) {
    drive.make_file("A.TXT");
    ASSERT_EQ(scan("SAME"), Flow::go_on);
    std::vector<Directory> before = catalogue_of(inventory);
    drive.make_file("B.TXT");
    console.type("SAME").key(KEY_ESC_CODE);
    char drive_spec[64] = "A:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/21/26"),
              Flow::go_on);
    EXPECT_EQ(catalogue_of(inventory), before);
    EXPECT_STREQ(inventory.first_disk->date_taken, "12/20/26");
}

TEST_F(DiskScan, TheEmptyRootNoticeNamesTheFailure) {
    console.type("SAME").key(ENTER);
    char drive_spec[64] = "A:\\*.*";
    EXPECT_THROW(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/21/26"),
                 test::ScriptExhausted);
    EXPECT_EQ(console.text(21, 2, 25), "No such file or directory");
    EXPECT_EQ(console.text(22, 2, 23), "Press a key to continue");
    EXPECT_EQ(console.attr(21, 2), scheme.error);
    EXPECT_TRUE(inventory.empty());
}

TEST_F(DiskScan, ADriveThatIsNotReadyIsNamedInTheNotice) {
    dos::unmap_drive('A');
    // The label search fails first and says so; then the name, then the root.
    console.key(' ').type("GONE").key(ENTER);
    char drive_spec[64] = "A:\\*.*";
    EXPECT_THROW(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/21/26"),
                 test::ScriptExhausted);
    EXPECT_EQ(console.text(21, 2, 34), "Disk A: error Disk drive not ready");
    EXPECT_EQ(console.text(22, 2, 23), "Press a key to continue");
    EXPECT_EQ(open_error_text, "Disk A: error Disk drive not ready");  // the root search's notice
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_TRUE(inventory.empty());
}

TEST_F(DiskScan, ARescanReplacesEveryOldEntryOfTheDisk) {
    drive.make_dir("A/GONE");
    drive.make_file("A/GONE/X.TXT");
    drive.make_file("R.TXT");
    ASSERT_EQ(scan("TWICE"), Flow::go_on);
    ASSERT_EQ(scan("OTHER"), Flow::go_on);
    ASSERT_EQ(inventory.disk_entries(), 6u);

    drive.remove("A/GONE");
    drive.make_file("A/NEW.TXT");
    ASSERT_EQ(scan("twice", "second"), Flow::go_on);
    std::vector<Directory> want = {
        {pad("OTHER", 11), " ", 1, {"R       .TXT"}},
        {pad("OTHER", 11), "A", 0, {}},
        {pad("OTHER", 11), "A\\GONE", 1, {"X       .TXT"}},
        {pad("TWICE", 11), " ", 1, {"R       .TXT"}},
        {pad("TWICE", 11), "A", 1, {"NEW     .TXT"}},
    };
    EXPECT_EQ(catalogue_of(inventory), want);
    EXPECT_STREQ(find_dir(inventory, " ")->next->next->next->description,
                 pad("second", 30).c_str());
    EXPECT_EQ(inventory.file_entries(), 4u);
}

// Every entry with the directory bit is read as a directory, whatever else
// its attribute holds: a host's dot-directory (hidden, 12h) is entered;
// links are files with their own size, never followed.
TEST_F(DiskScan, HiddenDirectoriesAreEnteredAndLinksAreFiles) {
    drive.make_dir("EMPTY");
    drive.make_dir(".hidden");
    drive.make_file(".hidden/INSIDE.TXT");
    drive.make_symlink("LOOP", ".");
    drive.make_symlink("UP", "..");
    drive.make_dir("SUB");
    drive.make_symlink("SUB/BACK", "..");
    ASSERT_EQ(scan("KINDS"), Flow::go_on);

    std::vector<Directory> got = catalogue_of(inventory);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], (Directory{pad("KINDS", 11), "EMPTY", 0, {}}));
    EXPECT_EQ(got[2], (Directory{pad("KINDS", 11), "HIDDEN~1", 1, {"INSIDE  .TXT"}}));
    EXPECT_EQ(got[3], (Directory{pad("KINDS", 11), "SUB", 1, {"BACK        "}}));
    EXPECT_EQ(long_path(inventory, *find_dir(inventory, "HIDDEN~1")), ".hidden");
    const DiskEntry* root = inventory.first_disk;
    EXPECT_EQ(root->file_count, 2);
    const FileEntry* loop = find_file(root, "LOOP        ");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->attribute & 0x10, 0);
    EXPECT_EQ(loop->size, 1);  // the link's own size: its target's length
    EXPECT_EQ(inventory.file_entries(), 4u);
}

TEST_F(DiskScan, DirectoriesWithFurtherBitsOnADiskImageAreEntered) {
    std::string image = drive.tree().at("floppy.img");
    test::write_floppy_image(image, "FLOPPY",
                             {{"ARCDIR     ", 0x30, {{"INSIDE  TXT", 0x20, {}}}},
                              {"HIDDIR     ", 0x12, {{"SECRET  TXT", 0x22, {}}}},
                              {"RODIR      ", 0x11, {}},
                              {"PLAIN      ", 0x10, {{"IN2     TXT", 0x21, {}}}},
                              {"HELLO   BAT", 0x20, {}}});
    dos::map_drive('A', image);
    console.type("D").key(ENTER);
    char drive_spec[64] = "A:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
              Flow::go_on);
    const std::string disk = "FLOPPY     ";
    std::vector<Directory> want = {
        {disk, " ", 1, {"HELLO   .BAT"}},
        {disk, "ARCDIR", 1, {"INSIDE  .TXT"}},
        {disk, "HIDDIR", 1, {"SECRET  .TXT"}},
        {disk, "PLAIN", 1, {"IN2     .TXT"}},
        {disk, "RODIR", 0, {}},
    };
    EXPECT_EQ(catalogue_of(inventory), want);
    EXPECT_EQ(find_file(find_dir(inventory, "PLAIN"), "IN2     .TXT")->attribute, 0x21);
    EXPECT_EQ(find_file(find_dir(inventory, "HIDDIR"), "SECRET  .TXT")->attribute, 0x22);
}

// A label in lower case names the same disk as the name once typed for it:
// taking the labelled disk replaces the typed inventory instead of adding a
// second disk beside it.
TEST_F(DiskScan, ALowerCaseLabelReplacesTheSameNameTypedInUpperCase) {
    drive.make_file("OLD.TXT");
    ASSERT_EQ(scan("backup"), Flow::go_on);
    ASSERT_STREQ(inventory.first_disk->disk_name, "BACKUP     ");

    std::string image = drive.tree().at("floppy.img");
    test::write_floppy_image(image, "backup", {{"NEW     TXT", 0x20, {}}});
    dos::map_drive('A', image);
    console.type("taken again").key(ENTER);
    char drive_spec[64] = "A:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/21/26"),
              Flow::go_on);
    std::vector<Directory> want = {{"backup     ", " ", 1, {"NEW     .TXT"}}};
    EXPECT_EQ(catalogue_of(inventory), want);
    EXPECT_EQ(inventory.file_entries(), 1u);
}

// More files than a stored count can hold: every file is recorded, and the
// count shows the most the field holds instead of turning negative.
TEST_F(DiskScan, ADirectoryOfMoreFilesThanTheCountHoldsIsCountedAtTheMost) {
    constexpr int files = 32770;
    for (int i = 0; i < files; ++i) drive.make_file("BIG/F" + std::to_string(i));
    drive.make_file("SMALL.TXT");
    ASSERT_EQ(scan("MANY"), Flow::go_on);
    const DiskEntry* big = find_dir(inventory, "BIG");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->file_count, 32767);
    EXPECT_EQ(inventory.first_disk->file_count, 1);
    EXPECT_EQ(inventory.file_entries(), static_cast<std::size_t>(files + 1));
}

// Seven levels of twelve characters: the paths of the last three pass 63
// characters. Each keeps a path of its own in its record (its first 56
// characters and a tail), the whole path beside it, and a re-take gives
// every one the same record path.
TEST_F(DiskScan, DeepPathsGetDistinctRecordPathsAndKeepTheirWholePaths) {
    std::string host, dos;
    std::vector<std::string> dos_paths;
    for (int level = 1; level <= 7; ++level) {
        std::string component = "LEVEL" + std::to_string(level) + "XX.DIR";
        host += (host.empty() ? "" : "/") + component;
        dos += (dos.empty() ? "" : "\\") + component;
        dos_paths.push_back(dos);
        drive.make_file(host + "/F" + std::to_string(level) + ".TXT");
    }
    ASSERT_EQ(scan("DEEP"), Flow::go_on);

    auto by_whole = [&] {
        std::map<std::string, std::string> out;
        for (const DiskEntry* d = inventory.first_disk->next; d; d = d->next) {
            EXPECT_LE(std::strlen(d->subdir), 63u);
            EXPECT_EQ(d->file_count, 1);
            out[std::string(whole_path(inventory, *d))] = d->subdir;
        }
        return out;
    };
    const std::map<std::string, std::string> first = by_whole();
    ASSERT_EQ(first.size(), 7u);
    std::set<std::string> record_paths;
    for (int level = 1; level <= 7; ++level) {
        const std::string& whole = dos_paths[level - 1];
        ASSERT_TRUE(first.count(whole)) << whole;
        const std::string& subdir = first.at(whole);
        if (whole.size() <= 63) {
            EXPECT_EQ(subdir, whole);
        } else {
            EXPECT_EQ(subdir.size(), 63u);
            EXPECT_EQ(subdir.substr(0, 56), whole.substr(0, 56));
            EXPECT_EQ(subdir[56], '~');
        }
        record_paths.insert(subdir);
        const FileEntry* f = find_dir(inventory, subdir)->files;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->file_name, pad("F" + std::to_string(level), 8) + ".TXT");
    }
    EXPECT_EQ(record_paths.size(), 7u);
    EXPECT_EQ(inventory.file_entries(), 7u);

    ASSERT_EQ(scan("DEEP", "again"), Flow::go_on);
    EXPECT_EQ(by_whole(), first);
}

// Removes everything below the open directory dir_fd, each level through
// its parent's handle: no path of the tree need fit the host's limit.
void remove_below(int dir_fd) {
    DIR* dir = fdopendir(dup(dir_fd));
    if (!dir) return;
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        names.emplace_back(d->d_name, d->d_type == DT_DIR);
    }
    closedir(dir);
    for (const auto& [name, is_dir] : names) {
        if (is_dir) {
            const int below = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (below >= 0) {
                remove_below(below);
                close(below);
            }
        }
        unlinkat(dir_fd, name.c_str(), is_dir ? AT_REMOVEDIR : 0);
    }
}

// Everything below root goes at the end, however deep.
struct DeepTreeRemoval {
    std::string root;
    ~DeepTreeRemoval() {
        const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        remove_below(fd);
        close(fd);
    }
};

// A lower limit of open descriptors while it lives.
struct DescriptorLimit {
    explicit DescriptorLimit(rlim_t most) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = most;
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
};

// A tree far deeper than the host's path limit (250 levels of 200-byte
// names, 50,000 bytes of path at the bottom), made level by level, with one
// file on every level. The scan reads it to the bottom with few descriptors
// open (the limit is set low while it runs), and the stored paths are cut as
// any long path is.
TEST_F(DiskScan, ATreeDeeperThanTheHostPathLimitIsReadToTheBottom) {
    constexpr int LEVELS = 250;
    const DeepTreeRemoval removal{drive.tree().path()};
    int fd = open(drive.tree().path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 1; level <= LEVELS; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "level%03d", level);
        const std::string dir_name = name + std::string(200 - std::strlen(name), 'x');
        const int made = mkdirat(fd, dir_name.c_str(), 0755);
        const int below = openat(fd, dir_name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = below;
        ASSERT_EQ(made, 0) << level;
        ASSERT_GE(fd, 0) << level;
        std::snprintf(name, sizeof name, "L%03d.TXT", level);
        const int file = openat(fd, name, O_WRONLY | O_CREAT, 0644);
        if (file >= 0) close(file);
        ASSERT_GE(file, 0) << level;
    }
    close(fd);

    {
        const DescriptorLimit limit(64);
        ASSERT_EQ(scan("DEEP"), Flow::go_on);
    }

    std::string path;
    std::vector<std::string> want_subdirs{""};
    std::vector<std::string> want_files;
    for (int level = 1; level <= LEVELS; ++level) {
        // level001... to level099... alias to LEVEL0~1, level100... to LEVEL1~1.
        path += (path.empty() ? "" : "\\") + ("LEVEL" + std::to_string(level / 100) + "~1");
        want_subdirs.push_back(path);
        char name[16];
        std::snprintf(name, sizeof name, "L%03d    .TXT", level);
        want_files.push_back(name);
    }
    std::vector<std::string> subdirs, files;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        subdirs.emplace_back(whole_path(inventory, *d));
        EXPECT_EQ(d->file_count, subdirs.size() == 1 ? 0 : 1) << d->subdir;
        for (const FileEntry* f = d->files; f; f = f->next) files.push_back(f->file_name);
    }
    std::sort(files.begin(), files.end());
    std::sort(subdirs.begin(), subdirs.end());
    std::sort(want_subdirs.begin(), want_subdirs.end());
    ASSERT_EQ(subdirs.size(), want_subdirs.size());
    for (std::size_t i = 0; i < subdirs.size(); ++i) ASSERT_EQ(subdirs[i], want_subdirs[i]) << i;
    EXPECT_EQ(files, want_files);
}

TEST_F(DiskScan, MountPointsAreRecordedButNotEntered) {
    struct stat dev {
    }, pts{};
    if (stat("/dev", &dev) != 0 || stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev)
        GTEST_SKIP() << "no mount point below /dev";
    dos::map_drive('B', "/dev");
    console.type("DEV").key(ENTER).key(ENTER);
    // Notices of unreadable entries are answered as they come.
    for (int i = 0; i < 64; ++i) console.key('x');
    char drive_spec[64] = "B:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
              Flow::go_on);
    EXPECT_EQ(find_dir(inventory, "PTS"), nullptr);
    const FileEntry* entry = find_file(inventory.first_disk, "PTS         ");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->attribute, 0x14);
}

}  // namespace
}  // namespace talliver

namespace talliver {
namespace {

// Runs an action just before one of the scripted keys is handed over: the
// tree can change while the scan waits for the user.
class ActingConsole final : public Console {
public:
    ActingConsole(test::ScriptedConsole& keys, int at_key, std::function<void()> action)
        : keys_(keys), at_key_(at_key), action_(std::move(action)) {}
    void present(const ScreenModel& m) override { keys_.present(m); }
    int wait_key(const ScreenModel& m) override {
        if (++handed_ == at_key_) action_();
        return keys_.wait_key(m);
    }
    bool key_ready(const ScreenModel& m) override { return keys_.key_ready(m); }
    void bell() override { keys_.bell(); }

private:
    test::ScriptedConsole& keys_;
    int at_key_;
    std::function<void()> action_;
    int handed_ = 0;
};

TEST_F(DiskScan, AFailedSubdirectorySearchIsShownAndTheDirectoryKeepsAnEmptyEntry) {
    drive.make_dir("GONE");
    drive.make_file("GONE/F.TXT");
    drive.make_dir("KEPT");
    drive.make_file("KEPT/G.TXT");
    // The keys: "V", ENTER (the name), ENTER (the description), then one for the notice.
    ActingConsole acting(console, 3, [&] { drive.remove("GONE"); });
    Console* previous = attach_console(&acting);
    console.type("V").key(ENTER).key(ENTER);
    char drive_spec[64] = "A:\\*.*";
    EXPECT_THROW(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
                 test::ScriptExhausted);
    EXPECT_EQ(console.text(21, 2, 14), "Path not found");
    EXPECT_EQ(console.text(22, 2, 23), "Press a key to continue");
    EXPECT_EQ(console.attr(21, 2), scheme.error);
    EXPECT_EQ(open_error_text, "Path not found");
    attach_console(previous);
}

// The disk taken out of the drive once the root was read: every directory
// still to be read says so in its own notice, keeps an entry with no files,
// and no critical error is left over for the next dialogue.
TEST_F(DiskScan, ADriveThatGoesAwayAfterTheRootGivesANoticePerDirectoryLeft) {
    drive.make_dir("ONE");
    drive.make_file("ONE/F.TXT");
    drive.make_dir("TWO");
    drive.make_file("R.TXT");
    // The keys: "V", ENTER (the name), ENTER (the description), one per notice.
    ActingConsole acting(console, 3, [&] { dos::unmap_drive('A'); });
    Console* previous = attach_console(&acting);
    char drive_spec[64] = "A:\\*.*";
    console.type("V").key(ENTER).key(ENTER).key('x').key('x');
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
              Flow::go_on);
    attach_console(previous);
    EXPECT_EQ(console.keys_left(), 0u);
    std::vector<Directory> want = {
        {pad("V", 11), " ", 1, {"R       .TXT"}},
        {pad("V", 11), "ONE", 0, {}},
        {pad("V", 11), "TWO", 0, {}},
    };
    EXPECT_EQ(catalogue_of(inventory), want);
    EXPECT_TRUE(critical_error_text.empty());
    EXPECT_TRUE(open_error_text.empty());
    EXPECT_EQ(console.text(21, 2, 34), std::string(34, ' '));
    dos::map_drive('A', drive.tree().path());
}

TEST_F(DiskScan, AfterAFailedSubdirectorySearchTheScanGoesOn) {
    drive.make_dir("GONE");
    drive.make_file("GONE/F.TXT");
    drive.make_dir("KEPT");
    drive.make_file("KEPT/G.TXT");
    ActingConsole acting(console, 3, [&] { drive.remove("GONE"); });
    Console* previous = attach_console(&acting);
    console.type("V").key(ENTER).key(ENTER).key('x');
    char drive_spec[64] = "A:\\*.*";
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
              Flow::go_on);
    attach_console(previous);
    std::vector<Directory> want = {
        {pad("V", 11), " ", 0, {}},
        {pad("V", 11), "GONE", 0, {}},
        {pad("V", 11), "KEPT", 1, {"G       .TXT"}},
    };
    EXPECT_EQ(catalogue_of(inventory), want);
    EXPECT_EQ(console.text(21, 2, 14), std::string(14, ' '));
    EXPECT_EQ(console.text(22, 2, 23), std::string(23, ' '));
    EXPECT_TRUE(open_error_text.empty());
}

// A budget that runs out inside a directory, between two checks of the guard.
class ScanOutOfMemory : public DiskScan {
protected:
    void SetUp() override {
        std::uint64_t free_before = dos::free_memory();
        dos::set_memory_budget(std::uint64_t{1} << 40);
        held_ = (std::uint64_t{1} << 40) - dos::free_memory();
        budget_before_ = free_before + held_;
    }
    void TearDown() override { dos::set_memory_budget(budget_before_); }
    void leave_room(std::uint64_t bytes) { dos::set_memory_budget(held_ + bytes); }
    // Takes drive A: as a new disk, declining the save the stop offers;
    // the scan must end in the out-of-memory stop. The root's files taken.
    int scan_until_memory_ends() {
        console.type("M").key(ENTER).key(ENTER).key('n');
        char drive_spec[64] = "A:\\*.*";
        EXPECT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "12/20/26"),
                  Flow::end_program);
        EXPECT_EQ(console.text(10, 23, 25), "OUT OF MEMORY TERMINATION");
        EXPECT_EQ(console.text(4, 24, 40), "Save new or updated inventory files, Y/N");
        if (inventory.empty()) return -1;
        int listed = 0;
        for (const FileEntry* f = inventory.first_disk->files; f; f = f->next) ++listed;
        return listed;
    }

    // What the budget was: the free figure plus what is held.
    std::uint64_t budget_before_ = 0;
    std::uint64_t held_ = 0;
};

TEST_F(ScanOutOfMemory, ARecordThatCannotBeHadStopsTheScanWithTheSaveOffer) {
    for (int i = 0; i < 20; ++i) drive.make_file("F" + std::to_string(i) + ".TXT");
    // Room for the root's record and a few files: the guard passes before the
    // root is read, and the records run out among its files.
    leave_room(sizeof(DiskEntry) + 5 * sizeof(FileEntry) + 200);
    const int listed = scan_until_memory_ends();
    ASSERT_FALSE(inventory.empty());
    const DiskEntry* root = inventory.first_disk;
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, 20);
    EXPECT_EQ(root->file_count, listed);
    EXPECT_EQ(root->number, 1);  // renumbered for the save
}

// The long names a directory's files bring take memory as the files are
// taken, though they are kept beside the records only once the directory
// is linked: room for 60 records holds far fewer files with names of 200
// bytes, and the scan stops where the memory really ends.
TEST_F(ScanOutOfMemory, LongNamesTakeTheirMemoryAsTheirFilesAreTaken) {
    for (int i = 0; i < 80; ++i)
        drive.make_file("L" + std::to_string(100 + i) + std::string(190, 'x') + ".TXT");
    leave_room(sizeof(DiskEntry) + 60 * sizeof(FileEntry) + 200);
    const int listed = scan_until_memory_ends();
    ASSERT_FALSE(inventory.empty());
    for (const FileEntry* f = inventory.first_disk->files; f; f = f->next)
        EXPECT_EQ(long_name(inventory, *f).size(), 198u);
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, 30);
}

// Taken again under its name: the disk it replaces is said on row 23 while
// the name and the description are asked, the description it had stands in
// the field (ENTER keeps it, typing replaces it), and row 9 says what
// changed. A first take says it is a new disk.
TEST_F(DiskScan, ARetakeSaysWhatItReplacesOffersTheDescriptionAndCountsTheChanges) {
    drive.make_file("KEEP.TXT", 1, test::utc(1994, 3, 14, 9, 0));
    drive.make_file("GONE.TXT", 2);
    drive.make_file("GROWS.TXT", 3);
    auto notice = [&] { return console.text(23, 2, 40); };
    char drive_spec[64] = "A:\\*.*";

    console.type("GAMES").key(ENTER).type("Shelf three").key(ENTER);
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "03/14/94"),
              Flow::go_on);
    EXPECT_EQ(console.text(9, 43, 29), pad("New disk", 29));

    drive.remove("GONE.TXT");
    drive.make_file("GROWS.TXT", 30);
    drive.make_file("NEW.TXT", 4);
    console.type("GAME").then([&] { EXPECT_EQ(notice(), std::string(40, ' ')); });
    console.type("S").then([&] {
        EXPECT_EQ(notice(), pad("Replaces GAMES taken 03/14/94, 3 files", 40));
        EXPECT_EQ(console.attr(23, 2), scheme.accent);
    });
    console.key(ENTER).then([&] {
        EXPECT_EQ(console.text(17, 42, 30), "Shelf three___________________");
        EXPECT_EQ(notice(), pad("Replaces GAMES taken 03/14/94, 3 files", 40));
    });
    console.key(ENTER);
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "01/02/27"),
              Flow::go_on);
    EXPECT_STREQ(inventory.first_disk->description, pad("Shelf three", 30).c_str());
    EXPECT_EQ(console.text(9, 43, 29), pad("Changes: +1 -1 ~1", 29));
    EXPECT_EQ(notice(), std::string(40, ' '));

    // Typing replaces the description offered.
    console.type("GAMES").key(ENTER).type("Shelf 4").key(ENTER);
    ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "01/03/27"),
              Flow::go_on);
    EXPECT_STREQ(inventory.first_disk->description, pad("Shelf 4", 30).c_str());
    EXPECT_EQ(console.text(9, 43, 29), pad("Changes: +0 -0 ~0", 29));
}

}  // namespace
}  // namespace talliver
