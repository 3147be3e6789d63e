// --find as a user runs it: a directory of long and short names taken with
// --add, then for a table of texts the lines --find prints are those a plain
// walk of the loaded catalogue picks by the test's own reading of the text
// (a piece of a name, a piece of a path, and for patterns the One File Only
// report's own match), in catalogue order, with grep's exit statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/open_catalogue.h"
#include "find/find_line.h"
#include "store/beyond_records.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"

namespace talliver::test {
namespace {

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool holds(const std::string& haystack, const std::string& needle) {
    return upper(haystack).find(upper(needle)) != std::string::npos;
}

// A DOS pattern of an 8.3 name, position by position over the record's
// "NNNNNNNN.EEE": "?" any byte (the padding blank too), "*" the rest of its
// part, a part longer than its places matching nothing.
bool dos_pattern_matches(const std::string& text, const char* file_name) {
    const std::size_t dot = text.find('.');
    const std::string parts[2] = {text.substr(0, dot),
                                  dot == std::string::npos ? "" : text.substr(dot + 1)};
    const int starts[2] = {0, 9};
    const int widths[2] = {8, 3};
    for (int part = 0; part < 2; ++part) {
        std::string places = upper(parts[part]);
        const std::size_t star = places.find('*');
        if (star != std::string::npos) places = places.substr(0, star) + std::string(8, '?');
        places.resize(std::max<std::size_t>(places.size(), widths[part]), ' ');
        if (star == std::string::npos && places.size() > static_cast<std::size_t>(widths[part]))
            return false;
        for (int i = 0; i < widths[part]; ++i) {
            const char name = upper(std::string(1, file_name[starts[part] + i]))[0];
            if (places[i] != '?' && places[i] != name) return false;
        }
    }
    return true;
}

struct FindRun {
    int status;
    std::string out;
};

class FindCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Names a user's disks hold: 8.3 names, long ones with blanks and
        // several dots, aliases with ~, directories nested and long.
        const char* const names[] = {
            "README.TXT",
            "readme",
            "Quarterly Reports/1996/First Quarter.xls",
            "Quarterly Reports/1996/Q2.XLS",
            "Quarterly Reports/notes.txt",
            "GAMES/DOOM/DOOM.EXE",
            "GAMES/DOOM/README.TXT",
            "GAMES/CHESS.EXE",
            "OLD/GAMES/PACMAN.COM",
            "logo old.webp",
            "logo older.webp",
            "a.b.c.d",
            "Letters/To Mum.doc",
            "Letters/SHEET.TMP",
            "Letters/sheet~1.tmp",
        };
        const auto place = [&](const std::string& path, long long size) {
            std::filesystem::create_directories(std::filesystem::path(tree.at(path)).parent_path());
            tree.file(path, size, utc(1996, 4, 1, 13, 5));
        };
        for (const char* name : names) place(std::string("disk/") + name, 1234);
        for (int i = 0; i < 60; ++i)
            place("disk/MANY/F" + std::to_string(1000 + i) + (i % 3 ? ".TXT" : ".DAT"), i);
        tree.dir("inv");
        ASSERT_EQ(tree.sh(binary() + " --add --inventory ../inv --description t ../disk"), 0);

        CommandLine line;
        line.inventory_dir = tree.at("inv");
        ASSERT_TRUE(locate_catalogue(line, files));
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_FALSE(inventory->empty());
    }

    // The test's own load of the catalogue, as it stands now.
    void load() {
        inventory = std::make_unique<Inventory>();
        ASSERT_TRUE(load_catalogue(files, *inventory, LoadFor::reading));
    }

    static std::string binary() { return shell_quoted(TALLIVER_BINARY); }

    FindRun find(const std::string& args) const {
        const std::string out_file = tree.at("out.txt");
        const int status = tree.sh(binary() + " --find " + args + " --inventory ../inv > " +
                                   shell_quoted(out_file) + " 2>/dev/null");
        return {status, tree.read("out.txt")};
    }

    // The test's own reading of a text, over one file.
    bool oracle_matches(const std::string& text, const FileEntry& file) const {
        const std::string name = dotted_name(file.file_name);
        const std::string whole(whole_path(*inventory, *file.disk));
        const std::string dos_path = "\\" + whole + (whole.empty() ? "" : "\\") + name;
        const std::string long_file(long_name(*inventory, file));
        const std::string long_dir(long_path(*inventory, *file.disk));
        if (text.find('\\') != std::string::npos) {
            const std::string last = long_file.empty() ? name : long_file;
            const std::string long_full = long_dir.empty()
                                              ? "\\" + whole + (whole.empty() ? "" : "\\") + last
                                              : "\\" + long_dir + "\\" + last;
            return holds(dos_path, text) || holds(long_full, text);
        }
        if (text.find_first_of("*?") != std::string::npos)
            return dos_pattern_matches(text, file.file_name);
        return holds(name, text) || (!long_file.empty() && holds(long_file, text));
    }

    // What --find must print for text: disk and path of each hit, in order.
    std::vector<std::string> oracle(const std::string& text) const {
        std::vector<std::string> lines;
        for (const DiskEntry* dir = inventory->first_disk; dir; dir = dir->next) {
            for (const FileEntry* file = dir->files; file; file = file->next) {
                if (text.empty() || !oracle_matches(text, *file)) continue;
                std::string disk(dir->disk_name);
                disk.erase(disk.find_last_not_of(' ') + 1);
                const std::string whole(whole_path(*inventory, *dir));
                lines.push_back(disk + "\t\\" + whole + (whole.empty() ? "" : "\\") +
                                dotted_name(file->file_name));
            }
        }
        return lines;
    }

    static std::vector<std::string> disk_and_path(const std::string& out) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < out.size()) {
            const std::size_t end = out.find('\n', start);
            const std::string line = out.substr(start, end - start);
            const std::size_t second_tab = line.find('\t', line.find('\t') + 1);
            lines.push_back(line.substr(0, second_tab));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    RunFolders tree;
    CatalogueFiles files;
    std::unique_ptr<Inventory> inventory;
};

TEST_F(FindCommand, HitsAreThoseOfAPlainWalkOfTheCatalogue) {
    const std::vector<std::string> texts = {
        "read",      "README.TXT",  "e.t",
        "~1",        "quarter",     "first quarter",
        "\\GAMES\\", "games\\doom", "\\quarterly reports\\1996\\",
        "\\",        "*.TXT",       "*.*",
        "*",         "F10?0.*",     "sheet",
        "logo old",  "   ",         "zzzz",
        "\x01",      "SHEET?.TMP",  "\\a.b"};
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        const std::vector<std::string> expected = oracle(text);
        const FindRun run = find(shell_quoted(text));
        EXPECT_EQ(disk_and_path(run.out), expected);
        EXPECT_EQ(run.status, expected.empty() ? 1 : 0);
        const FindRun count = find(shell_quoted(text) + " --count");
        EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n");
        EXPECT_EQ(count.status, expected.empty() ? 1 : 0);
    }
    // The texts must reach beyond the 8.3 names for the table to mean much.
    EXPECT_FALSE(oracle("first quarter").empty());
    EXPECT_FALSE(oracle("\\quarterly reports\\1996\\").empty());
}

// The index is never trusted when it is missing, damaged anywhere or of
// another pair: every time the hits are the walk's.
TEST_F(FindCommand, ADamagedOrStaleIndexGivesTheHitsOfTheWalk) {
    const std::string index = "inv/FIND-INV.TLV";
    const std::string sound = tree.read(index);
    ASSERT_GT(sound.size(), 64u);
    const std::vector<std::string> texts = {"read", "\\GAMES\\", "*.TXT", "quarter"};
    const auto same_as_walk = [&](const std::string& what) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(what + ", text \"" + text + "\"");
            EXPECT_EQ(disk_and_path(find(shell_quoted(text)).out), oracle(text));
        }
    };
    same_as_walk("sound");

    struct Damage {
        const char* what;
        std::size_t at;  // from the end when from_end
        bool from_end;
    };
    for (const Damage& d : {Damage{"magic", 0, false}, Damage{"generation", 16, false},
                            Damage{"a file offset", 64 + 28 * 2 + 8, false},
                            Damage{"a name", 40, true}, Damage{"the last byte", 1, true}}) {
        std::string bytes = sound;
        const std::size_t at = d.from_end ? bytes.size() - d.at : d.at;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        tree.write(index, bytes);
        same_as_walk(d.what);
    }
    tree.write(index, sound.substr(0, sound.size() / 2));
    same_as_walk("cut in half");
    tree.write(index, "");
    same_as_walk("empty");
    std::filesystem::remove(tree.at(index));
    same_as_walk("missing");

    // An index of an earlier pair: a disk taken since by a save that wrote
    // no index stands in for a program of an earlier version.
    tree.write(index, sound);
    tree.dir("disk2");
    tree.file("disk2/NEWFILE.TXT", 5);
    ASSERT_EQ(tree.sh(binary() + " --add --inventory ../inv --description t ../disk2"), 0);
    tree.write(index, sound);
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(disk_and_path(find("newfile").out), oracle("newfile"));
    EXPECT_EQ(oracle("newfile").size(), 1u);
    same_as_walk("stale");
}

TEST_F(FindCommand, ALineHoldsSixFieldsAndTheLongName) {
    const FindRun run = find("'first quarter'");
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = run.out.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(run.out.substr(start, tab - start));
    fields.push_back(run.out.substr(start));
    ASSERT_EQ(fields.size(), 6u) << run.out;
    EXPECT_EQ(fields[0], "DISK");
    EXPECT_EQ(fields[1].substr(0, 10), "\\QUARTE~1\\");
    EXPECT_EQ(fields[2], "1234");
    EXPECT_EQ(fields[5], "First Quarter.xls\n");
}

// What a terminal or a script gets of a long name: C1 controls in UTF-8 and
// bytes that are not UTF-8 act on no terminal, tabs and line ends keep the
// six fields apart, well-formed text stays as it is.
TEST(FindLine, ALongNameCannotActOnATerminalOrSplitAField) {
    struct Case {
        const char* long_name;
        const char* shown;
    } cases[] = {
        {"Caf\xc3\xa9 menu.txt", "Caf\xc3\xa9 menu.txt"},
        {"a\xc2\x9b"
         "2Jb",
         "a_2Jb"},                // CSI as a UTF-8 character
        {"a\x1b[2Jb", "a_[2Jb"},  // ESC itself
        {"a\x9b"
         "2Jb",
         "a_2Jb"},                             // a lone 9Bh
        {"Latin\xe9-1", "Latin_-1"},           // a Latin-1 byte
        {"tab\there\nline", "tab_here_line"},  // the fields stay six
        {"cut \xe2\x82", "cut __"},            // a character cut short
    };
    for (const Case& c : cases) {
        char line[FIND_LINE_MAX];
        const char* end = put_find_line(
            line, {"DISK", "\\", "README  .TXT", 12, " 1/02/27", "12:00a", c.long_name});
        const std::string text(static_cast<const char*>(line), end);
        EXPECT_EQ(text.substr(text.rfind('\t') + 1), std::string(c.shown) + "\n") << c.long_name;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 5) << c.long_name;
    }
}

TEST_F(FindCommand, BadInputIsAnsweredWithoutACrash) {
    EXPECT_EQ(find("''").status, 2);
    EXPECT_EQ(find("x --disk 'NOSUCH*'").status, 1);
    EXPECT_EQ(find("read --disk 'D*'").status, 0);
    EXPECT_EQ(find("read --disk ABCDEFGHIJKLM").status, 2);
    EXPECT_EQ(tree.sh(binary() + " --find x --inventory ../nowhere 2>/dev/null"), 2);
}

}  // namespace
}  // namespace talliver::test
