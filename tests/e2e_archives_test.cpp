// --add --archives on the media users have: a directory, a FAT floppy image
// (mtools) and a CD image (genisoimage), each holding a ZIP made by zip and
// a FILE_ID.DIZ. The catalogue's export must hold every member unzip -Z1
// lists, as a directory named after the archive, and the disk's description
// from FILE_ID.DIZ. The full-screen program, with TALLIVER_ARCHIVES=1, fills
// its description field from FILE_ID.DIZ and records the same members.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/loop_device.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// "subdir|name" of every export line of --fields 6,12 (the name, then the
// subdirectory, which a root file's line leaves out), the name's blanks
// taken out.
std::set<std::string> exported(const std::string& lines) {
    std::set<std::string> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t comma = line.find(',');
        std::string name = line.substr(0, comma);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        const std::string subdir =
            comma == std::string::npos ? "" : trimmed(line.substr(comma + 1));
        out.insert(subdir + "|" + name);
    }
    return out;
}

class EndToEndArchives : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"zip", "unzip", "mcopy", "mkfs.fat", "genisoimage"})
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
        run.dir("src");
        run.dir("src/DATA");
        run.dir("src/Long Folder Name");
        run.write("src/DOOMS.EXE", std::string(3000, 'x'));
        run.write("src/DATA/E1.WAD", std::string(12345, 'w'));
        run.write("src/Long Folder Name/Quarterly Report 1996.doc", "report");
        run.dir("inv");
        run.dir("disk");
        run.dir("disk/GAMES");
        run.write("disk/FILE_ID.DIZ", "\r\n  DOOM v1.9, shareware\x07 \r\nid Software\r\n");
        ASSERT_EQ(run.sh("zip -qr ../disk/GAMES/DOOM.ZIP .", "src"), 0);
        ASSERT_EQ(run.sh("mkfs.fat -C -n FLOPPY floppy.img 1440 >/dev/null && "
                         "mmd -i floppy.img ::GAMES && mcopy -i floppy.img disk/FILE_ID.DIZ :: && "
                         "mcopy -i floppy.img disk/GAMES/DOOM.ZIP ::GAMES",
                         ""),
                  0);
        ASSERT_TRUE(make_iso("genisoimage -quiet -V CDROM", run.at("cd.iso"), run.at("disk")));
        // What unzip itself says the archive holds, as the catalogue names it.
        std::istringstream names(
            run_output("unzip -Z1 " + shell_quoted(run.at("disk/GAMES/DOOM.ZIP"))));
        for (std::string name; std::getline(names, name);)
            if (!name.empty() && name.back() != '/') zip_files.insert(name);
    }

    std::string talliver(const std::string& args) const {
        // --add says what it did on standard error.
        return run_output(
            "{ { " + run.shell_line(std::string(TALLIVER_BINARY) + " --inventory inv " + args, "") +
            "; } 2>&1; }");
    }

    RunFolders run;
    std::set<std::string> zip_files;
};

TEST_F(EndToEndArchives, MembersOfAZipOnEachKindOfMediumAreRecordedBelowIt) {
    const std::set<std::string> members = {
        "GAMES\\DOOM.ZIP|DOOMS.EXE",
        "GAMES\\DOOM.ZIP\\DATA|E1.WAD",
        "GAMES\\DOOM.ZIP\\LONGFO~1|QUARTE~1.DOC",
    };
    ASSERT_EQ(zip_files.size(), members.size());
    for (const char* medium : {"disk", "floppy.img", "cd.iso"}) {
        SCOPED_TRACE(medium);
        const std::string said = talliver(std::string("--add --archives ") + medium);

        EXPECT_NE(said.find("5 directories"), std::string::npos) << said;
        const std::set<std::string> lines = exported(talliver("--export --fields 6,12"));
        for (const std::string& m : members) EXPECT_TRUE(lines.count(m)) << m;
        EXPECT_TRUE(lines.count("GAMES|DOOM.ZIP"));
        const std::string descriptions = talliver("--export --fields 1,5");
        EXPECT_NE(descriptions.find("DOOM v19 shareware"), std::string::npos) << descriptions;
        // The long names are in the store beside the records.
        const std::string whole = run.read("inv/FULL-INV.TLV");
        EXPECT_NE(whole.find("Quarterly Report 1996.doc"), std::string::npos);
        EXPECT_NE(whole.find("Long Folder Name"), std::string::npos);
        ASSERT_EQ(run.sh("rm -rf inv && mkdir inv", ""), 0);
    }
    // Without --archives an archive is a file and nothing more.
    talliver("--add disk");
    const std::set<std::string> plain = exported(talliver("--export --fields 6,12"));
    EXPECT_TRUE(plain.count("GAMES|DOOM.ZIP"));
    for (const std::string& m : members) EXPECT_FALSE(plain.count(m)) << m;
}

// Every format, made by its own tool (RAR by hand), on each kind of medium:
// below each archive's directory the catalogue holds the three files the
// tool put in (archives_test compares them with each tool's own listing),
// under the aliases a directory drive would give them.
TEST_F(EndToEndArchives, EveryFormatOnEveryMediumHoldsWhatItsToolLists) {
    for (const char* tool : {"7z", "gcab", "jlha", "arj", "bsdtar", "tar"})
        ASSERT_TRUE(have_tool(tool)) << tool << " (scripts/deps.sh lists it)";
    run.dir("all");
    const std::string files = "DOOMS.EXE DATA/E1.WAD 'Long Folder Name/Quarterly Report 1996.doc'";
    ASSERT_EQ(
        run.sh("cp ../disk/GAMES/DOOM.ZIP ../all/A.ZIP && 7z a -bd ../all/A.7Z . >/dev/null && "
               "gcab -c ../all/A.CAB " +
                   files + " && jlha a ../all/A.LZH " + files +
                   " >/dev/null && arj a -r ../all/A.ARJ " + files +
                   " >/dev/null && tar czf ../all/A.TGZ . && tar cjf ../all/A.TBZ . && "
                   "cp " +
                   shell_quoted(std::string(TALLIVER_TEST_DATA) + "/archives/stored.rar") +
                   " ../all/A.RAR",
               "src"),
        0);
    ASSERT_EQ(run.sh("mkfs.fat -C all.img 1440 >/dev/null && mcopy -i all.img all/* ::", ""), 0);
    ASSERT_TRUE(make_iso("genisoimage -quiet -V ALLCD", run.at("all.iso"), run.at("all")));
    const std::set<std::string> three = {"A.ZIP|DOOMS.EXE", "A.ZIP\\DATA|E1.WAD",
                                         "A.ZIP\\LONGFO~1|QUARTE~1.DOC"};
    for (const char* medium : {"all", "all.img", "all.iso"}) {
        SCOPED_TRACE(medium);
        ASSERT_EQ(run.sh("rm -rf inv && mkdir inv", ""), 0);
        const std::string said = talliver(std::string("--add --archives ") + medium);
        EXPECT_EQ(said.find(": damaged"), std::string::npos) << said;
        const std::set<std::string> lines = exported(talliver("--export --fields 6,12"));
        for (const char* archive : {"A.ZIP", "A.7Z", "A.CAB", "A.LZH", "A.ARJ", "A.TGZ", "A.TBZ"}) {
            SCOPED_TRACE(archive);
            std::set<std::string> tool;
            for (std::string line : three) tool.insert(line.replace(0, 5, archive));
            std::set<std::string> ours;
            for (const std::string& line : lines)
                if (line.starts_with(std::string(archive) + "|") ||
                    line.starts_with(std::string(archive) + "\\"))
                    ours.insert(line);
            EXPECT_EQ(ours, tool);
        }
        EXPECT_TRUE(lines.count("A.RAR|README.TXT"));
        EXPECT_TRUE(lines.count("A.RAR\\DOCS|MANUAL.DOC"));
    }
}

// A USB stick or a floppy drive is a block device: the archive is read
// through the device's FAT, as on an image.
TEST_F(EndToEndArchives, MembersOfAZipOnABlockDeviceAreRecorded) {
    if (const std::string why = LoopDevice::unavailable(); !why.empty()) GTEST_SKIP() << why;
    LoopDevice loop(run.at("floppy.img"), /*read_only=*/true);
    ASSERT_FALSE(loop.path().empty());
    const std::string said = talliver("--add --archives " + loop.path());
    EXPECT_NE(said.find("5 directories"), std::string::npos) << said;
    const std::set<std::string> lines = exported(talliver("--export --fields 6,12"));
    EXPECT_TRUE(lines.count("GAMES\\DOOM.ZIP\\DATA|E1.WAD"));
    EXPECT_TRUE(lines.count("GAMES\\DOOM.ZIP\\LONGFO~1|QUARTE~1.DOC"));
}

TEST_F(EndToEndArchives, ADamagedArchiveIsAFileWithOneLineAndTheScanGoesOn) {
    run.write("disk/BROKEN.ZIP", "PK\x03\x04 this is not the rest of a zip");
    run.write("disk/zzz.txt", "after");
    const std::string said = talliver("--add --archives --description Shelf disk");
    EXPECT_NE(said.find("BROKEN.ZIP: truncated: listed up to its end"), std::string::npos) << said;
    const std::set<std::string> lines = exported(talliver("--export --fields 6,12"));
    EXPECT_TRUE(lines.count("|BROKEN.ZIP"));
    EXPECT_NE(said.find("7 files, 5 directories"), std::string::npos) << said;  // none for it
    EXPECT_TRUE(lines.count("|ZZZ.TXT"));
    EXPECT_TRUE(lines.count("GAMES\\DOOM.ZIP\\DATA|E1.WAD"));
    // A description given wins over FILE_ID.DIZ.
    EXPECT_NE(talliver("--export --fields 1,5").find("Shelf"), std::string::npos);
}

TEST_F(EndToEndArchives, AnArchiveInsideAnArchiveIsOpenedOneLevelDeep) {
    run.dir("nest");
    run.write("nest/b.txt", "bbb");
    run.write("nest/a.txt", "aaaa");
    ASSERT_EQ(run.sh("zip -q DEEP.ZIP b.txt && zip -q INNER.ZIP a.txt DEEP.ZIP && "
                     "7z a -bd INNER.7Z a.txt >/dev/null && "
                     "zip -q ../disk/OUTER.ZIP INNER.ZIP INNER.7Z",
                     "nest"),
              0);
    const std::string said = talliver("--add --archives disk");
    EXPECT_NE(said.find("OUTER.ZIP\\INNER.ZIP: archives inside it left closed"), std::string::npos)
        << said;
    const std::set<std::string> lines = exported(talliver("--export --fields 6,12"));
    EXPECT_TRUE(lines.count("OUTER.ZIP|INNER.ZIP"));
    EXPECT_TRUE(lines.count("OUTER.ZIP\\INNER.ZIP|A.TXT"));
    EXPECT_TRUE(lines.count("OUTER.ZIP\\INNER.ZIP|DEEP.ZIP"));
    EXPECT_TRUE(lines.count("OUTER.ZIP\\INNER.7Z|A.TXT"));
    for (const std::string& l : lines) EXPECT_EQ(l.find("DEEP.ZIP|"), std::string::npos) << l;
}

TEST_F(EndToEndArchives, TheFullScreenProgramOffersFileIdDizAndRecordsMembers) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    run.write("BROKEN.ZIP", "PK\x03\x04 this is not the rest of a zip");
    ASSERT_EQ(run.sh("mcopy -i floppy.img BROKEN.ZIP ::", ""), 0);
    TmuxSession tmux(
        {TALLIVER_BINARY, "B", "N", "A", "C:\\DATA", "N", "N"},
        run.options({{"TALLIVER_DRIVE_A", run.at("floppy.img")}, {"TALLIVER_ARCHIVES", "1"}}));
    ASSERT_TRUE(start_new_files(tmux));
    tmux.send_key("6");
    ASSERT_TRUE(shows(tmux, "Place the disk"));
    tmux.send_key(" ");
    ASSERT_TRUE(shows(tmux, "Enter Disk Description"));
    ASSERT_TRUE(shows(tmux, "DOOM v19 shareware"));
    tmux.send_key("Enter");
    ASSERT_TRUE(shows(tmux, "Is there another disk"));
    // The one line of an archive read only in part, on row 20.
    ASSERT_TRUE(shows(tmux, "BROKEN.ZIP: truncated: listed up to its end"));
    std::istringstream screen(tmux.capture());
    std::string row;
    for (int r = 0; r <= 20; ++r) std::getline(screen, row);
    EXPECT_EQ(row.find("  BROKEN.ZIP: truncated: listed up to its end"), 0u) << row;
    EXPECT_EQ(row.find("Free RAM"), 56u) << row;  // the menu's own text stays
    ASSERT_TRUE(no_other_disk(tmux));
    ASSERT_TRUE(quit_and_save(tmux));
    std::set<std::string> found;
    for (const DiskEntry& d : stored_directories(run.at("work/DATA/DISK-INV.TLV"))) {
        found.insert(trimmed(d.subdir));
        EXPECT_EQ(trimmed(std::string(d.description, 30)), "DOOM v19 shareware");
    }
    EXPECT_TRUE(found.count("GAMES\\DOOM.ZIP\\DATA")) << found.size();
    EXPECT_TRUE(found.count("GAMES\\DOOM.ZIP\\LONGFO~1"));
}

}  // namespace
}  // namespace talliver::test
