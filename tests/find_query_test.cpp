// The find text against one file's names: the three readings (piece of a
// name, piece of the DOS path, DOS pattern) and the texts users type by
// mistake, and the DOS name and path the one line formatter writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "find/find_query.h"
#include "format/line_format.h"
#include "tests/support/catalogue_builder.h"

namespace talliver {
namespace {

std::string dos_name(const char* field) {
    char out[DOS_NAME_MAX];
    return std::string(out, put_dos_name(out, field));
}

TEST(DosNameTest, FieldFormsAsDosWritesThem) {
    EXPECT_EQ(dos_name("README  .TXT"), "README.TXT");
    EXPECT_EQ(dos_name("README      "), "README");
    EXPECT_EQ(dos_name("COMMAND .COM"), "COMMAND.COM");
    EXPECT_EQ(dos_name("LOGOLD~1.WEB"), "LOGOLD~1.WEB");
    EXPECT_EQ(dos_name("A       .C  "), "A.C");
    EXPECT_EQ(dos_name("SHORT"), "SHORT");  // a short field read up to its end
}

TEST(DosNameTest, PathFromTheRoot) {
    Inventory inventory;
    DiskEntry* root = test::add_dir(inventory, "GAMES");
    DiskEntry* sub = test::add_dir(inventory, "GAMES", "ID\\DOOM");
    FileEntry* a = test::add_file(inventory, root, "AUTOEXEC.BAT");
    FileEntry* b = test::add_file(inventory, sub, "DOOM    .EXE");
    char out[DOS_PATH_MAX];
    EXPECT_EQ(std::string(out, put_dos_path(out, *a)), "\\AUTOEXEC.BAT");
    EXPECT_EQ(std::string(out, put_dos_path(out, *b)), "\\ID\\DOOM\\DOOM.EXE");
}

struct Case {
    const char* text;
    const char* name;       // DOS form
    const char* directory;  // "\" or "\SUB\"
    const char* long_name;
    bool hit;
    const char* long_directory = "";
};

TEST(FindQueryTest, TableOfTexts) {
    const Case cases[] = {
        // A piece of the 8.3 name, either case, anywhere in it.
        {"read", "README.TXT", "\\", "", true},
        {"E.T", "README.TXT", "\\", "", true},
        {"ME.TXT", "README.TXT", "\\", "", true},
        {"READMEX", "README.TXT", "\\", "", false},
        {"E  .", "README.TXT", "\\", "", false},  // the field's padding is not the name
        {"~1.WEB", "LOGOLD~1.WEB", "\\", "", true},
        // ... or of the long name.
        {"old logo", "LOGOLD~1.WEB", "\\", "Old Logo.webp", true},
        {"logo.webp", "LOGOLD~1.WEB", "\\", "", false},
        // Not of the directory, without a backslash.
        {"GAMES", "DOOM.EXE", "\\GAMES\\", "", false},
        // A backslash: the whole DOS path.
        {"\\GAMES\\", "DOOM.EXE", "\\GAMES\\", "", true},
        {"\\GAMES\\", "DOOM.EXE", "\\OLD\\GAMES\\", "", true},
        {"\\GAMES\\", "GAMES.TXT", "\\", "", false},
        {"games\\doom", "DOOM.EXE", "\\GAMES\\", "", true},
        {"\\DOOM.EXE", "DOOM.EXE", "\\GAMES\\", "", true},
        {"\\", "DOOM.EXE", "\\", "", true},  // an unmatched backslash: every path has one
        {"\\\\", "DOOM.EXE", "\\", "", false},
        // ... and the path in long names, where the catalogue keeps one.
        {"\\quarterly reports\\", "Q1.XLS", "\\QUARTE~1\\", "", true, "\\Quarterly Reports\\"},
        {"reports\\q1.xls", "Q1.XLS", "\\QUARTE~1\\", "", true, "\\Quarterly Reports\\"},
        {"\\first quarter.xls", "FIRSTQ~1.XLS", "\\", "First Quarter.xls", true},
        {"reports\\first", "FIRSTQ~1.XLS", "\\QUARTE~1\\", "First Quarter.xls", true,
         "\\Quarterly Reports\\"},
        {"QUARTE~1\\first q", "FIRSTQ~1.XLS", "\\QUARTE~1\\", "First Quarter.xls", false,
         "\\Quarterly Reports\\"},  // the two forms are not mixed
        // A pattern of the 8.3 name, as the One File Only field forms it.
        {"*.TXT", "README.TXT", "\\", "", true},
        {"*.txt", "README.TXT", "\\", "", true},
        {"*.TXT", "README.DOC", "\\", "", false},
        {"READ*", "README", "\\", "", true},
        {"READ*", "README.TXT", "\\", "", false},  // "*" alone leaves the extension blank
        {"*.*", "README.TXT", "\\", "", true},
        {"*.*", "README", "\\", "", true},
        {"*", "README", "\\", "", true},
        {"*", "README.TXT", "\\", "", false},
        {"LOGOLD?1.WEB", "LOGOLD~1.WEB", "\\", "", true},
        {"????????.???", "A.?", "\\", "", true},
        {"?", "A", "\\", "", true},
        {"?", "AB", "\\", "", false},
        {"TOOLONGNAME?.TXT", "TOOLONGN.TXT", "\\", "", false},
        {"*.TEXT?", "A.TEX", "\\", "", false},
        // What users type by mistake answers without a crash.
        {"", "README.TXT", "\\", "", false},
        {"   ", "README.TXT", "\\", "", false},
        {"   ", "LONG~1.TXT", "\\", "a   long name", true},
        {"\x01\x1b[2J", "README.TXT", "\\", "", false},
        {"\x01", "A\x01.TXT", "\\", "", true},
    };
    for (const Case& c : cases) {
        const FindQuery query = make_find_query(c.text);
        EXPECT_EQ(
            find_matches(query, FindNames{c.name, c.directory, c.long_name, c.long_directory}),
            c.hit)
            << "text \"" << c.text << "\" name " << c.name << " in " << c.directory;
    }
}

// The marks of a run, made sixteen places at a time, stand where memmem
// finds it from each place on, and a range of places holds a mark when
// memmem finds the run starting in it: runs at every place of texts longer
// and shorter than sixteen bytes, at their ends, twice, cut short, and made
// of NULs as the index's text holds them between names; ranges of every
// length, past 64 places too.
TEST(MarkRunsTest, MarksWhereMemmemFinds) {
    std::string names;
    for (int i = 0; i < 40; ++i)
        names += "F" + std::to_string(1000 + i) + (i % 3 ? ".TXT" : ".DAT") + '\0';
    const std::string texts[] = {"",
                                 "A",
                                 "README.TXT",
                                 "0123456789ABCDEF",
                                 "0123456789ABCDEF.TXT",
                                 std::string("README.TXT\0README.TXT\0", 22),
                                 std::string(40, 'A') + "AB" + std::string(40, 'A'),
                                 names};
    const std::string runs[] = {"A",
                                "AB",
                                "A.?",
                                ".TXT",
                                "TXT\0F",
                                "F1039.TXT",
                                "F1039.TXU",
                                "EF.TXT",
                                "0123456789ABCDEF.TXT",
                                std::string(2, '\0'),
                                "TX"};
    std::vector<std::uint64_t> marks;
    for (const std::string& text : texts) {
        for (const std::string& run : runs) {
            SCOPED_TRACE("run \"" + run + "\" of \"" + text + "\"");
            mark_runs(text, run, marks);
            // Where memmem finds the run from each place on.
            std::vector<std::size_t> next(text.size() + 1);
            for (std::size_t from = 0; from <= text.size(); ++from) {
                const void* found =
                    ::memmem(text.data() + from, text.size() - from, run.data(), run.size());
                next[from] =
                    found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                          : text.size();
                const bool marked = from < text.size() && (marks[from / 64] >> (from % 64) & 1);
                EXPECT_EQ(marked, from < text.size() && next[from] == from) << "place " << from;
            }
            int wrong = 0;
            for (std::size_t begin = 0; begin <= text.size(); ++begin)
                for (std::size_t end = begin; end <= text.size(); ++end)
                    wrong += any_marked(marks, begin, end) != (next[begin] < end);
            EXPECT_EQ(wrong, 0);
        }
    }
    // A run of no bytes marks nothing.
    mark_runs("README", "", marks);
    EXPECT_FALSE(any_marked(marks, 0, 6));
}

// The check of a pattern 16 places at a time answers as pattern_matches
// does, for names of every length around the base and extension widths,
// with and without a full stop or several, in either case, with bytes past
// 0x7F, with no end within their text (whole or cut), and with too few bytes readable to
// read them 16 at a time.
TEST(PatternCheckTest, AnswersAsPatternMatches) {
    const char* const patterns[] = {
        "*",   "*.*",          "?",    "*.",  "README.*", "*.TXT",        "R?AD*.T?T",
        "A.?", "????????.???", "AB*.", "*.A", "\xe9*.*",  "12345678.12?", "~1*.*"};
    std::vector<std::string> names;
    const char* const bases[] = {"",         "A",         "ab",        "README", "Readme",
                                 "12345678", "123456789", "\xe9T\xc9", "R.AD",   "LOGOLD~1"};
    const char* const extensions[] = {"",      ".",    ".T", ".txt", ".TXT",
                                      ".TXTX", ".B.C", "..", ".\xe9"};
    for (const char* base : bases)
        for (const char* extension : extensions) names.push_back(std::string(base) + extension);
    int compared = 0;
    for (const char* text : patterns) {
        const FindQuery query = make_find_query(text);
        ASSERT_EQ(query.kind, FindKind::pattern) << text;
        const PatternCheck check(query);
        for (const std::string& name : names) {
            const bool expected = pattern_matches(query, name);
            // As the index holds it: a NUL after the name, then a long name
            // and the next file's text; and the name alone with no NUL.
            const std::string held = name + std::string(1, '\0') + "a long name" +
                                     std::string(1, '\0') + "NEXT.TXT" + std::string(40, '\0');
            const std::string_view segment(held.data(), name.size() + 1 + 12);
            EXPECT_EQ(check.matches(segment, held.size()), expected) << text << " " << name;
            EXPECT_EQ(check.matches(segment, segment.size()), expected) << text << " " << name;
            const std::string_view bare(held.data(), name.size());
            EXPECT_EQ(check.matches(bare, held.size()), expected) << text << " " << name;
            const std::string_view cut(held.data(), name.size() / 2);
            EXPECT_EQ(check.matches(cut, held.size()), pattern_matches(query, cut))
                << text << " " << name;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 14 * 90);
}

TEST(FindQueryTest, FiveHundredCharactersMatchNothingShort) {
    const std::string text(500, 'A');
    EXPECT_FALSE(find_matches(make_find_query(text), FindNames{"AAAAAAAA.AAA", "\\", "", ""}));
    EXPECT_FALSE(
        find_matches(make_find_query(text + "*"), FindNames{"AAAAAAAA.AAA", "\\", "", ""}));
    EXPECT_FALSE(
        find_matches(make_find_query("\\" + text), FindNames{"AAAAAAAA.AAA", "\\", "", ""}));
}

TEST(FindQueryTest, CatalogueRecordUsesItsDirectory) {
    Inventory inventory;
    DiskEntry* sub = test::add_dir(inventory, "WORK", "LETTERS\\OLD");
    FileEntry* file = test::add_file(inventory, sub, "MUM     .TXT");
    EXPECT_TRUE(find_matches(make_find_query("\\letters\\old\\mum.txt"), *file));
    EXPECT_TRUE(find_matches(make_find_query("mum."), *file));
    EXPECT_TRUE(find_matches(make_find_query("M?M.*"), *file));
    EXPECT_FALSE(find_matches(make_find_query("OLD"), *file));
}

}  // namespace
}  // namespace talliver
