// Media made by the tools users have, taken in and compared name by name
// with the tools' own listings: mtools' mdir for FAT images (VFAT long names,
// a hidden directory), isoinfo for CD images (Rock Ridge, Joliet), find for
// host trees (dot-directories, seven levels of long names, a sparse 5 GiB
// file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "console/dos_services.h"
#include "console/keys.h"
#include "inventory/disk_scan.h"
#include "platform/host_testing.h"
#include "store/beyond_records.h"
#include "store/catalogue.h"
#include "tests/support/host_drive.h"
#include "tests/support/host_tools.h"
#include "tests/support/iso_listing.h"
#include "tests/support/scripted_console.h"
#include "tests/support/temp_tree.h"

namespace talliver {
namespace {

using Names = std::set<std::string>;

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Every directory and file of the catalogue by its path in long names
// ("Hidden Folder/Deeper One/Quarterly Report 1996.doc"), letters folded.
Names catalogue_paths(const Inventory& inventory, bool with_directories = true) {
    Names out;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        std::string dir(long_path(inventory, *d).empty() ? whole_path(inventory, *d)
                                                         : long_path(inventory, *d));
        std::replace(dir.begin(), dir.end(), '\\', '/');
        if (!dir.empty() && with_directories) out.insert(folded(dir));
        for (const FileEntry* f = d->files; f; f = f->next) {
            const std::string name = long_name(inventory, *f).empty()
                                         ? dotted_name(f->file_name)
                                         : std::string(long_name(inventory, *f));
            out.insert(folded(dir.empty() ? name : dir + "/" + name));
        }
    }
    return out;
}

Names lines_of(const std::string& text, std::string_view drop_prefix = {}) {
    Names out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (!drop_prefix.empty() && line.starts_with(drop_prefix))
            line.erase(0, drop_prefix.size());
        if (!line.empty() && line.back() == '/') line.pop_back();
        if (!line.empty()) out.insert(folded(line));
    }
    return out;
}

// mdir -/ -a: "Directory for ::/A/B" blocks of "BASE     EXT  size date time  Long name".
Names mdir_paths(const std::string& image) {
    const std::string listing =
        test::run_output("MTOOLS_SKIP_CHECK=1 mdir -/ -a -i " + test::shell_quoted(image) + " ::/");
    Names out;
    std::string dir;
    const std::regex entry(
        R"(^(\S+) +(\S{0,3}) +(<DIR>|\d[\d ]*) +\d{4}-\d\d-\d\d +\d+:\d\d(?:  (.+?))?\s*$)");
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Directory for ::/")) {
            dir = line.substr(17);
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, entry)) continue;
        std::string name = m[4].matched && !m[4].str().empty()
                               ? m[4].str()
                               : m[1].str() + (m[2].str().empty() ? "" : "." + m[2].str());
        if (name == "." || name == "..") continue;
        out.insert(folded(dir.empty() ? name : dir + "/" + name));
    }
    return out;
}

class LongNamesOnMedia : public ::testing::Test {
protected:
    void scan(const std::string& location, const char* name = "MEDIUM") {
        dos::map_drive('A', location);
        console.type(name).key(KEY_ENTER_CODE).type("d").key(KEY_ENTER_CODE);
        for (int i = 0; i < 8; ++i) console.key('x');  // any notice
        char drive_spec[64] = "A:\\*.*";
        ASSERT_EQ(scan_disk(inventory, drive_spec, work, run_paths_in("C:"), 'N', "01/02/27"),
                  Flow::go_on);
        ASSERT_FALSE(inventory.empty());
    }

    test::HostDrive drive{'A', test::Criticals::shown};
    test::ScriptedConsole console;
    test::TempTree tree;
    Inventory inventory;
    FileEntry work{};
};

TEST_F(LongNamesOnMedia, AFatImageGivesMdirsNamesAndItsHiddenFolders) {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdir", "mattrib"})
        if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed (dosfstools, mtools)";
    const std::string image = tree.at("f.img");
    tree.dir("src");
    tree.write("src/Quarterly Report 1996.doc", "report");
    tree.write("src/caf\xc3\xa9 menu.txt", "menu");
    tree.write("src/" + std::string(200, 'n') + ".txt", "long");
    tree.write("src/README.TXT", "plain");
    const std::string i = test::shell_quoted(image);
    const std::string s = test::shell_quoted(tree.at("src"));
    ASSERT_EQ(test::run_quiet("mkfs.fat -C -n LONGS " + i + " 1440"), 0);
    const std::string made = test::run_output(
        "(export MTOOLS_SKIP_CHECK=1; mmd -i " + i +
        " '::/Hidden Folder' '::/Hidden Folder/Deeper One' ::/ARC && "
        "mcopy -i " +
        i + " " + s + "/* ::/ && mcopy -i " + i + " " + s +
        "/* '::/Hidden Folder/Deeper One/' && mcopy -i " + i + " " + s +
        "/README.TXT ::/ARC/ && mattrib -i " + i + " +h '::/Hidden Folder' && mattrib -i " + i +
        " +a +r ::/ARC) 2>&1; echo rc=$?");
    ASSERT_NE(made.find("rc=0"), std::string::npos) << made;
    scan(image);
    const Names want = mdir_paths(image);
    ASSERT_TRUE(want.count("hidden folder/deeper one/quarterly report 1996.doc"));
    EXPECT_EQ(catalogue_paths(inventory), want);
}

TEST_F(LongNamesOnMedia, ACdGivesRockRidgeNamesElseJolietNames) {
    for (const char* tool : {"genisoimage", "isoinfo"})
        if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is needed (genisoimage)";
    for (const char* dir : {"src", "src/Very Long Folder Name", "src/Very Long Folder Name/Deeper",
                            "src/.hidden dir", "src/Long folder one", "src/Long folder two"})
        tree.dir(dir);
    // Two folders whose ISO names (LONG_FOL, LONG_000) do not tell them apart.
    tree.write("src/Long folder one/first.txt", "1");
    tree.write("src/Long folder two/second.txt", "22");
    tree.write("src/Quarterly Report 1996.doc", "report");
    tree.write("src/Very Long Folder Name/caf\xc3\xa9 menu.txt", "menu");
    tree.write("src/Very Long Folder Name/Deeper/notes.text", "notes");
    // A name long enough that Rock Ridge moves it to a continuation area.
    tree.write("src/" + std::string(180, 'c') + " end.txt", "long");
    tree.write("src/.hidden dir/inside file.txt", "in");
    tree.file("src/empty one.txt");
    tree.file("src/empty two.txt");
    for (const char* options : {"-R -J", "-J", "-R"}) {
        SCOPED_TRACE(options);
        const std::string image = tree.at("cd" + std::to_string(std::strlen(options)) + ".iso");
        ASSERT_TRUE(test::make_iso(std::string("genisoimage -quiet -joliet-long ") + options, image,
                                   tree.at("src")));
        inventory.drop_name_order();
        remove_disk(inventory, "MEDIUM     ");
        scan(image);
        const bool rock_ridge = std::string(options).find('R') != std::string::npos;
        const Names want =
            lines_of(test::run_output(std::string("(isoinfo ") + (rock_ridge ? "-R" : "-J") +
                                      " -f -i " + test::shell_quoted(image) +
                                      // isoinfo gives Joliet names in Latin-1
                                      (rock_ridge ? ")" : " | iconv -f latin1 -t utf-8)")),
                     "/");
        ASSERT_TRUE(want.count("quarterly report 1996.doc"));
        EXPECT_EQ(catalogue_paths(inventory), want);
    }
}

TEST_F(LongNamesOnMedia, AHostTreeGivesFindsNamesAndWholeSizes) {
    tree.dir("src");
    tree.write("src/.git/objects/pack/one pack.idx", "x");
    tree.write("src/.config/app/settings.json", "{}");
    std::string deep = "src";
    for (int level = 1; level <= 7; ++level) deep += "/Level " + std::to_string(level) + " folder";
    tree.write(deep + "/Deep file name.txt", "deep");
    tree.file("src/big video.mkv", 5ll << 30);  // sparse
    tree.write("src/not utf8 \xff\xfe.txt", "bytes");
    scan(tree.at("src"));
    const std::string root = test::shell_quoted(tree.at("src"));
    EXPECT_EQ(catalogue_paths(inventory),
              lines_of(test::run_output("find " + root + " -mindepth 1 -printf '%P\\n'")));
    const FileEntry* big = nullptr;
    for (const FileEntry* f = inventory.first_disk->files; f; f = f->next)
        if (long_name(inventory, *f) == "big video.mkv") big = f;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->size, 2147483647);
    EXPECT_EQ(whole_size(inventory, *big),
              std::stoll(test::run_output("find " + root + " -name 'big video.mkv' -printf '%s'")));
}

}  // namespace
}  // namespace talliver
