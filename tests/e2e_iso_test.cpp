// The whole program in a terminal (tmux, 80 x 25) taking a CD image as drive
// A:: the volume identifier as the disk name, every directory of the image
// taken, and the stored records (DISK-INV.TLV and FILE-INV.TLV, decoded)
// compared with what isoinfo -l lists of the same image; and a label
// change refused as on a write-protected disk, the image untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/entry_forms.h"
#include "platform/dos/short_names.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/report_files.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tmux_session.h"

namespace talliver {
namespace {

namespace fs = std::filesystem;
using test::IsoRecord;
using test::utc;

// One stored file as text: "subdir|NAME    .EXT|size|date|time|attribute".
std::string file_line(std::string_view subdir, const char* name, long size, const char* date,
                      const char* time, unsigned attribute) {
    return std::string(subdir) + "|" + name + "|" + std::to_string(size) + "|" + date + "|" +
           (time ? time : "*") + "|" + std::to_string(attribute);
}

std::uint16_t dos_date(const IsoRecord& r) {
    if (r.year < 1980) return 1 << 5 | 1;
    return static_cast<std::uint16_t>((r.year - 1980) << 9 | r.month << 5 | r.day);
}

// What the scan must store for the image, from isoinfo's listing: each
// directory read breadth first, its entries named as a drive names them
// (aliases by the directory drives' rule), the hidden directory recorded as
// a file and not entered. Times are not in isoinfo's listing: "*".
struct Expected {
    std::vector<std::string> subdirs;  // in catalogue order
    std::vector<std::string> files;    // sorted
};

Expected expected_from(const test::IsoTree& tree) {
    Expected out;
    std::deque<std::pair<std::string, std::string>> pending{{"/", " "}};
    while (!pending.empty()) {
        const auto [iso_dir, subdir] = pending.front();
        pending.pop_front();
        out.subdirs.push_back(subdir);
        std::vector<IsoRecord> records;
        for (const IsoRecord& r : tree.at(iso_dir))
            if (r.name != "." && r.name != "..") records.push_back(r);
        std::vector<std::string> names;
        for (const IsoRecord& r : records) names.push_back(test::iso_name(r.name));
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        const std::vector<std::string_view> views(sorted.begin(), sorted.end());
        const auto aliases = dos::host::assign_short_names(views);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const IsoRecord& r = records[i];
            const std::size_t k = static_cast<std::size_t>(
                std::lower_bound(sorted.begin(), sorted.end(), names[i]) - sorted.begin());
            const std::string alias = aliases[k].data();
            const bool directory = (r.flags & 0x02) != 0;
            const unsigned attribute = (directory ? 0x10 : 0x01) | (r.flags & 0x01 ? 0x02 : 0);
            // Every directory is entered, a hidden one too.
            if (directory) {
                pending.emplace_back(iso_dir + r.name + "/",
                                     subdir == " " ? alias : subdir + "\\" + alias);
                continue;
            }
            char name[13], date[9];
            format_file_name(alias, name);
            format_file_date(dos_date(r), date);
            out.files.push_back(file_line(subdir, name, directory ? 0 : static_cast<long>(r.size),
                                          date, nullptr, attribute));
        }
    }
    std::sort(out.subdirs.begin() + 1, out.subdirs.end());
    std::sort(out.files.begin(), out.files.end());
    return out;
}

class CdInTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::tmux_available()) GTEST_SKIP() << "tmux is needed";
        for (const char* tool : {"genisoimage", "isoinfo"})
            if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed (genisoimage)";
        folders.dir("work/DATA");
        // A disc as they come: an installer with long names, a hidden
        // file and a hidden folder, Rock Ridge and Joliet beside the ISO
        // names, and a folder several levels down.
        images.dir("src");
        images.write("src/README.TXT", "Read me first\r\n");
        test::set_mtime(images.at("src/README.TXT"), utc(1996, 8, 24, 13, 5));
        images.file("src/SETUP.EXE", 123456, utc(1995, 8, 24, 9, 30));
        images.file("src/Release Notes.text", 4321, utc(1997, 1, 2, 0, 15));
        images.file("src/autorun.inf", 40, utc(1995, 8, 24, 9, 31));
        images.dir("src/DRIVERS");
        images.dir("src/DRIVERS/Sound Blaster");
        images.file("src/DRIVERS/Sound Blaster/SB16.SYS", 20000, utc(1994, 3, 3, 3, 3));
        images.file("src/DRIVERS/Sound Blaster/install.bat", 300, utc(1994, 3, 3, 3, 4));
        images.dir("src/DRIVERS/VIDEO");
        images.file("src/DRIVERS/VIDEO/VGA.DRV", 7000, utc(1993, 12, 31, 23, 58));
        images.dir("src/EXTRAS");
        images.file("src/EXTRAS/secret.dat", 10, utc(1998, 6, 6, 6, 6));
        images.dir("src/EXTRAS/Private Stuff");
        images.file("src/EXTRAS/Private Stuff/DIARY.TXT", 10, utc(1998, 6, 6, 6, 6));
        images.dir("src/EXTRAS/A");
        images.dir("src/EXTRAS/A/B");
        images.dir("src/EXTRAS/A/B/C");
        images.file("src/EXTRAS/A/B/C/DEEP.TXT", 99, utc(1999, 9, 9, 9, 9));
        for (auto it = fs::recursive_directory_iterator(images.at("src"));
             it != fs::recursive_directory_iterator(); ++it)
            if (it->is_directory()) test::set_mtime(it->path().string(), utc(1996, 8, 24, 12, 0));
        image = images.at("cd.iso");
        ASSERT_TRUE(test::make_iso("genisoimage -quiet -iso-level 2 -R -J -V 'PROGRAM DISC 2' "
                                   "-hidden secret.dat -hidden 'Private Stuff'",
                                   image, images.at("src")));
    }

    void start(char label_option) {
        tmux = std::make_unique<test::TmuxSession>(
            std::vector<std::string>{TALLIVER_BINARY, "B", std::string(1, label_option), "A",
                                     "C:\\DATA", "N", "N"},
            folders.options({{"TALLIVER_DRIVE_A", image}}));
        ASSERT_TRUE(test::start_new_files(*tmux));
        tmux->send_key("6");
        ASSERT_TRUE(step("Place the disk to be inventoried"));
        tmux->send_key("Enter");
    }

    ::testing::AssertionResult step(const char* text) const { return test::shows(*tmux, text); }

    void describe_and_save(const char* description) {
        ASSERT_TRUE(test::describe_disk(*tmux, description));
        ASSERT_TRUE(test::no_other_disk(*tmux));
        ASSERT_TRUE(test::quit_and_save(*tmux));
    }

    std::vector<DiskEntry> stored_directories() const {
        return test::stored_directories(folders.at("work/DATA/DISK-INV.TLV"));
    }

    test::RunFolders folders;  // C:\DATA in the working folder
    test::TempTree images;     // the source tree and the image
    std::string image;
    std::unique_ptr<test::TmuxSession> tmux;
};

TEST_F(CdInTerminal, StoredRecordsMatchTheImagesListing) {
    start('N');
    // The label is the disk name: no question with labels never written.
    ASSERT_TRUE(step("PROGRAM DIS"));
    describe_and_save("Installer disc");

    const Expected expected = expected_from(test::isoinfo_listing(image));
    const std::vector<DiskEntry> dirs = stored_directories();
    std::vector<std::string> subdirs;
    for (const DiskEntry& d : dirs) {
        subdirs.push_back(d.subdir);
        EXPECT_STREQ(d.disk_name, "PROGRAM DIS");
        EXPECT_STREQ(d.description, "Installer disc                ");
        EXPECT_EQ(d.free_space, 0u);
    }
    EXPECT_EQ(subdirs, expected.subdirs);

    std::vector<std::string> files;
    std::map<std::string, std::string> times;
    for (const FileEntry& f : test::stored_files(folders.at("work/DATA/FILE-INV.TLV"))) {
        ASSERT_GE(f.number, 1);
        ASSERT_LE(std::size_t{f.number}, dirs.size());
        const std::string subdir = dirs[f.number - 1u].subdir;
        files.push_back(file_line(subdir, f.file_name, f.size, f.date, nullptr, f.attribute));
        times[subdir + "|" + f.file_name] = f.time;
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected.files);
    // The times as recorded, which isoinfo does not list.
    EXPECT_EQ(times[" |README  .TXT"], " 1:05p");
    EXPECT_EQ(times[" |SETUP   .EXE"], " 9:30a");
    EXPECT_EQ(times["DRIVERS\\VIDEO|VGA     .DRV"], "11:58p");
}

TEST_F(CdInTerminal, ALabelChangeIsRefusedAsOnAWriteProtectedDisk) {
    const std::string before = test::read_bytes(image);
    start('Y');
    ASSERT_TRUE(step("Is DISK name above OK, Y or N?"));
    tmux->send_key("n");
    ASSERT_TRUE(step("Enter disk name for inventory"));
    tmux->send_text("MY CD");
    tmux->send_key("Enter");
    ASSERT_TRUE(step("Vol label rename failed !!!"));
    ASSERT_TRUE(step("Disk A: error Write protected disk error"));
    tmux->send_key("Enter");
    describe_and_save("Renamed");
    const std::vector<DiskEntry> dirs = stored_directories();
    ASSERT_FALSE(dirs.empty());
    EXPECT_STREQ(dirs.front().disk_name, "MY CD      ");
    EXPECT_TRUE(test::read_bytes(image) == before) << "the image was written to";
}

}  // namespace
}  // namespace talliver
