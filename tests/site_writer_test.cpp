// The catalogue site as files: what the data files say, byte for byte; the
// folders it refuses; a site brought up to date rewrites only the disks that
// changed; a writer killed at any moment leaves the old site or the new one
// whole; and --html as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "site/site_pages.h"
#include "site/site_text.h"
#include "site/site_writer.h"
#include "store/beyond_records.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files index.html reaches, and through the manifest every data file.
std::set<std::string> reached(const fs::path& site, std::string* manifest_name = nullptr) {
    std::set<std::string> names;
    const std::string index = read_file(site / "index.html");
    for (std::size_t at = index.find("\"s/"); at != std::string::npos;
         at = index.find("\"s/", at + 1))
        names.insert(index.substr(at + 3, index.find('"', at + 3) - at - 3));
    for (const std::string& name : names) {
        if (!name.starts_with("m-")) continue;
        if (manifest_name) *manifest_name = name;
        std::istringstream manifest(read_file(site / "s" / name));
        std::string line;
        while (std::getline(manifest, line)) {
            if (line.starts_with("D\t")) {
                std::vector<std::string> fields;
                std::istringstream split(line);
                for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
                names.insert(fields.at(8) + ".js");  // the disk file's key
            } else if (line.starts_with("P\t")) {
                names.insert(line.substr(2) + ".js");
            }
        }
    }
    return names;
}

TEST(SiteText, BytesStandAsTheirGlyphsWithTheLiteralsSpecialsEscaped) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"README  .TXT", "README  .TXT"},
        {"A\\B", "A\\\\B"},
        {"`$x{", "\\`\\$x{"},
        {"\t\n\r", "\xE2\x97\x8B\xE2\x97\x99\xE2\x99\xAA"},  // the PC's symbols, no tab or line end
        {"\x01\x7F", "\xE2\x98\xBA\xE2\x8C\x82"},
        {"\x82\xE1\xFF", "\xC3\xA9\xC3\x9F\xC2\xA0"},
        {"<script>", "<script>"},
        {std::string("AB\0CD", 5), "AB"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_site_text(out, c.bytes);
        EXPECT_EQ(out, c.text) << c.bytes;
    }
}

TEST(SiteText, LongNamesStandAsUtf8WithEveryOtherByteReplaced) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9 ol\xC3\xA9.txt", "Caf\xC3\xA9 ol\xC3\xA9.txt"},
        {"\xF0\x9F\x98\x80 $`\\", "\xF0\x9F\x98\x80 \\$\\`\\\\"},
        {"tab\there\nline", "tab\xEF\xBF\xBDhere\xEF\xBF\xBDline"},
        {"bad \xFF \xC3 \xC0\xAF \xED\xA0\x80.",
         "bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD "
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD."},
        {"<script>alert(1)</script>.TXT", "<script>alert(1)</script>.TXT"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_site_utf8(out, c.bytes);
        EXPECT_EQ(out, c.text) << c.bytes;
    }
}

TEST(SitePages, DataFilesSayWhatTheCatalogueHolds) {
    Inventory inv;
    DiskEntry* d = add_dir(inv, "GAMES", " ", 1000, "Games", "03/12/94");
    add_file(inv, d, "README  .TXT", 2210, " 3/01/94", " 9:15a");
    d = add_dir(inv, "GAMES", "DOOM\\SAVES", 1000, "Games", "03/12/94");
    add_file(inv, d, "SAVE`1  .DSG", -5, "12/10/93", "12:00a", 33);
    // A size past the record's 32 bits, and a long name, kept beside the records.
    set_whole_size(inv, *d->files, 3000000000ULL - 2210);
    set_long_name(inv, *inv.first_disk->files, "Read me first.txt");
    d = add_dir(inv, "WORK", " ", 7, "", "12/31/90");
    const std::vector<SiteDisk> disks = site_disks(inv);
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].files, 2u);
    EXPECT_EQ(disks[0].bytes, 3000000000LL);
    EXPECT_EQ(disks[0].long_names, 1u);
    EXPECT_EQ(disks[0].directories, 2u);
    EXPECT_EQ(disk_body(inv, disks[0]),
              "\t \nREADME  .TXT\t2210\t 3/01/94\t 9:15a\t32\n"
              "\tDOOM\\\\SAVES\nSAVE\\`1  .DSG\t2999997790\t12/10/93\t12:00a\t33\n");
    EXPECT_EQ(disk_body(inv, disks[1]), "\t \n");
    const std::vector<std::string> keys = {"d-1", "d-2"};
    EXPECT_EQ(part_body(inv, disks, keys),
              "\td-1\n\t\t \nREADME  .TXT\tRead me first.txt\n\t\tDOOM\\\\SAVES\nSAVE\\`1  .DSG\n"
              "\td-2\n\t\t \n");
    const std::vector<SitePart> parts = {{0, 1}, {1, 2}};
    const std::vector<std::string> part_keys = {"x-1", "x-2"};
    EXPECT_EQ(manifest_body(disks, keys, parts, part_keys),
              "S\t1\n"
              "D\tGAMES      \t03/12/94\tGames                         "
              "\t2\t3000000000\t1000\t2\td-1\t0\t1\n"
              "D\tWORK       \t12/31/90\t                              \t0\t0\t7\t1\td-2\t1\t0\n"
              "P\tx-1\nP\tx-2\n");
    EXPECT_EQ(site_script("disk", "d-1", "a\tb\n"), "T.disk(\"d-1\",`a\tb\n`);\n");
}

TEST(SitePages, SearchPartsAreCutByDiskNamesNotByPlace) {
    // A disk added at the front leaves the later parts as they were.
    Inventory before, after;
    add_dir(after, "AAAA0000");
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "DISK%04d", i % 10000);
        add_files(before, add_dir(before, name), 3);
        add_files(after, add_dir(after, name), 3);
    }
    auto cuts = [](const Inventory& inv) {
        std::set<std::string> ends;
        const std::vector<SiteDisk> disks = site_disks(inv);
        for (const SitePart& p : cut_search_parts(disks))
            ends.insert(disks[p.end - 1].first->disk_name);
        return ends;
    };
    const std::set<std::string> a = cuts(before), b = cuts(after);
    EXPECT_GT(a.size(), 5u);
    EXPECT_LT(a.size(), 60u);
    EXPECT_EQ(a, b);
}

class SiteFolder : public ::testing::Test {
protected:
    void fill(Inventory& inv, int disks, int files_each) {
        for (int i = 0; i < disks; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "DISK%04d", i % 10000);
            add_files(inv, add_dir(inv, name), files_each, i * 100);
            add_files(inv, add_dir(inv, name, "SUB"), files_each);
        }
    }
    bool write(const Inventory& inv, const fs::path& folder) {
        return write_site(inv, folder.string(), nullptr, written, reason);
    }
    TempTree tree;
    fs::path root = tree.path();
    SiteWritten written;
    std::string reason;
};

TEST_F(SiteFolder, RefusesAFileAForeignFolderAndAMissingParentAndChangesNothing) {
    Inventory inv;
    fill(inv, 2, 3);
    tree.write("file", "not a folder");
    tree.dir("foreign");
    tree.write("foreign/notes.txt", "mine");
    tree.write("foreign/index.html", "<html>someone else's</html>");
    struct Case {
        const char* folder;
        const char* says;
    };
    const Case cases[] = {
        {"file", "file is a file, not a folder"},
        {"foreign", "foreign holds files and no catalogue site"},
        {"no/such/folder", "cannot make the folder"},
        {"file/site", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_FALSE(write(inv, root / c.folder));
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    }
    EXPECT_EQ(read_file(root / "file"), "not a folder");
    EXPECT_EQ(read_file(root / "foreign/index.html"), "<html>someone else's</html>");
    EXPECT_FALSE(fs::exists(root / "foreign/s"));
    if (geteuid() != 0) {  // root writes anywhere
        tree.dir("locked", 0555);
        EXPECT_FALSE(write(inv, root / "locked"));
        EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
    }
}

TEST_F(SiteFolder, WritesIntoAnEmptyFolderAndOverItsOwnSite) {
    Inventory inv;
    fill(inv, 3, 4);
    tree.dir("empty");
    ASSERT_TRUE(write(inv, root / "empty")) << reason;
    EXPECT_EQ(written.disks, 3u);
    EXPECT_EQ(written.disks_rewritten, 3u);
    ASSERT_TRUE(write(inv, root / "empty")) << reason;
    EXPECT_EQ(written.disks_rewritten, 0u);
    EXPECT_EQ(written.files_written, 1u);  // index.html alone
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(root / "empty/s"))
        present.insert(e.path().filename());
    EXPECT_EQ(present, reached(root / "empty"));
    EXPECT_NE(read_file(root / "empty/index.html").find(SITE_MARK), std::string::npos);
}

TEST_F(SiteFolder, BringingItUpToDateRewritesOnlyTheDisksThatChanged) {
    Inventory before;
    fill(before, 3, 5);
    ASSERT_TRUE(write(before, root / "site")) << reason;
    std::map<std::string, ino_t> inodes;
    for (const auto& e : fs::directory_iterator(root / "site/s")) {
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        inodes[e.path().filename()] = st.st_ino;
    }
    const std::set<std::string> old_files = reached(root / "site");

    Inventory after;
    fill(after, 3, 5);
    DiskEntry* second = after.first_disk->next->next;  // DISK0001's root
    add_file(after, second, "NEW     .TXT", 1);
    ASSERT_TRUE(write(after, root / "site")) << reason;
    EXPECT_EQ(written.disks_rewritten, 1u);
    const std::set<std::string> new_files = reached(root / "site");
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(root / "site/s")) {
        present.insert(e.path().filename());
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        const auto was = inodes.find(e.path().filename());
        if (was != inodes.end()) {
            EXPECT_EQ(was->second, st.st_ino) << "rewritten: " << e.path();
        }
    }
    EXPECT_EQ(present, new_files);  // what the old site alone used is gone
    int disk_files_changed = 0;
    for (const std::string& name : new_files)
        if (name.starts_with("d-") && old_files.count(name) == 0) ++disk_files_changed;
    EXPECT_EQ(disk_files_changed, 1);
}

TEST_F(SiteFolder, AKillWhileWritingLeavesTheOldSiteOrTheNewOneWhole) {
    Inventory old_catalogue;
    fill(old_catalogue, 20, 10);
    Inventory new_catalogue;
    fill(new_catalogue, 400, 150);
    const fs::path site = root / "site";
    ASSERT_TRUE(write(old_catalogue, site)) << reason;
    std::string old_manifest;
    reached(site, &old_manifest);
    ASSERT_TRUE(write(new_catalogue, root / "fresh")) << reason;
    std::string new_manifest;
    reached(root / "fresh", &new_manifest);

    std::set<std::string> seen;
    for (int delay_ms : {0, 5, 15, 30, 60, 120, 250, 500}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SiteWritten w;
            std::string r;
            _exit(write_site(new_catalogue, site.string(), nullptr, w, r) ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::string manifest;
        const std::set<std::string> files = reached(site, &manifest);
        ASSERT_TRUE(manifest == old_manifest || manifest == new_manifest) << manifest;
        seen.insert(manifest);
        for (const std::string& name : files) ASSERT_TRUE(fs::exists(site / "s" / name)) << name;
        // Whatever was left half-done, the next writer takes the folder as its own.
        if (manifest == new_manifest) {
            ASSERT_TRUE(write(old_catalogue, site)) << reason;
        }
    }
    EXPECT_TRUE(seen.count(old_manifest)) << "no kill came before the switch";
    ASSERT_TRUE(write(new_catalogue, site)) << reason;
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(site / "s")) present.insert(e.path().filename());
    EXPECT_EQ(present, reached(site));  // temporaries and the old site's files cleared
}

TEST_F(SiteFolder, AFirstWriteKilledBeforeItsSwitchLeavesAFolderTheNextOneTakes) {
    tree.dir("site");
    tree.dir("site/s");
    tree.write("site/s/d-0123456789abcdef.js", "T.disk(\"d-0123456789abcdef\",`half");
    tree.write("site/s/.talliver-new-1-2", "half");
    Inventory inv;
    fill(inv, 1, 1);
    ASSERT_TRUE(write(inv, root / "site")) << reason;
    EXPECT_FALSE(fs::exists(root / "site/s/.talliver-new-1-2"));
    EXPECT_FALSE(fs::exists(root / "site/s/d-0123456789abcdef.js"));
}

// --html as a user runs it: a directory taken with --add, the site written,
// written again unchanged, and refused over a file.
TEST(SiteCommand, WritesTheSiteAndSaysWhatItDid) {
    RunFolders folders;
    folders.dir("work/inv");
    folders.dir("work/disk");
    folders.dir("work/disk/DOCS");
    folders.write("work/disk/DOCS/A.TXT", "hello");
    folders.write("work/disk/B.TXT", "hi");
    const std::string prog = shell_quoted(TALLIVER_BINARY);
    ASSERT_EQ(folders.sh(prog + " --add --inventory inv disk"), 0);
    const std::string html = prog + " --html site --inventory inv";
    const std::string out = run_output(folders.shell_line(html + " 2>&1"));
    EXPECT_EQ(out, "The site in site shows 1 disk (1 written anew, 0 unchanged); open "
                   "site/index.html\n");
    EXPECT_EQ(run_output(folders.shell_line(html + " 2>&1")),
              "The site in site shows 1 disk (0 written anew, 1 unchanged); open "
              "site/index.html\n");
    folders.write("work/plain", "x");
    EXPECT_EQ(run_output(folders.shell_line(prog + " --html plain --inventory inv 2>&1; echo $?")),
              "talliver: --html: plain is a file, not a folder: name a folder for the site\n2\n");
    // A catalogue whose last disk was deleted: a site that says so.
    ASSERT_EQ(folders.sh(prog + " --delete --inventory inv DISK"), 0);
    EXPECT_EQ(run_output(folders.shell_line(html + " 2>&1")),
              "The site in site shows an empty catalogue (no disk); open site/index.html\n");
    std::string manifest;
    reached(folders.at("work/site"), &manifest);
    EXPECT_EQ(read_file(fs::path(folders.at("work/site/s")) / manifest),
              "T.site(\"" + manifest.substr(0, manifest.size() - 3) + "\",`S\t1\n`);\n");
}

}  // namespace
}  // namespace talliver::test
