// The commands' command line: what each argument list becomes, the reason a
// wrong one is refused, the export's field lists, and patterns given as text
// against the same keys typed into the report's name fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_line.h"
#include "console/entry_fields.h"
#include "console/keys.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

// Builds an argument vector as main receives it: program name first, and a closing null pointer
// that the count leaves out. The name is inserted before the pointers are taken, because inserting
// moves the strings. They point into this function's own copy of the arguments, which ends with
// the call.
ParseEnd parse(std::vector<std::string> args, CommandLine& line, std::string& reason) {
    args.insert(args.begin(), "talliver");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(args.size()), argv.data(), line, reason);
}

TEST(CommandArguments, CommandsTakeTheirOptionsInEitherFormAndInAnyOrder) {
    CommandLine line;
    std::string reason;
    ASSERT_EQ(parse({"--add", "a.img", "--description=Old games", "--inventory", "inv", "--",
                     "--odd.img"},
                    line, reason),
              ParseEnd::command)
        << reason;
    EXPECT_EQ(line.command, Command::add);
    EXPECT_EQ(line.description, "Old games");
    // As the keyboard hands the full-screen program UTF-8: each character
    // code page 437 has becomes its byte, and 30 characters fit.
    ASSERT_EQ(parse({"--add", "a.img", "--description",
                     "Caf\xc3\xa9 \xc3\xbc\xc2\xa3" + std::string(23, 'x')},
                    line, reason),
              ParseEnd::command)
        << reason;
    EXPECT_EQ(line.description, "Caf\x82 \x81\x9c" + std::string(23, 'x'));
    ASSERT_EQ(parse({"--add", "a.img", "--description=Old games", "--inventory", "inv", "--",
                     "--odd.img"},
                    line, reason),
              ParseEnd::command);
    EXPECT_EQ(line.inventory_dir, "inv");
    EXPECT_EQ(line.media, (std::vector<std::string>{"a.img", "--odd.img"}));
    EXPECT_TRUE(line.description_given);
    EXPECT_FALSE(line.keep || line.changes || line.name_from_file);

    // --name as the disk-name field takes it: upper-cased.
    ASSERT_EQ(parse({"--add", "--name=Shelf-3", "--keep", "--changes", "a.img"}, line, reason),
              ParseEnd::command)
        << reason;
    EXPECT_EQ(line.name, "SHELF-3");
    EXPECT_TRUE(line.keep && line.changes);
    EXPECT_FALSE(line.description_given);
    ASSERT_EQ(parse({"--add", "--name-from-file", "a.img", "b.img"}, line, reason),
              ParseEnd::command);
    EXPECT_TRUE(line.name_from_file);

    ASSERT_EQ(
        parse({"--no-subdirs", "--report", "file=*.TXT", "--dos", "--output=r.txt"}, line, reason),
        ParseEnd::command)
        << reason;
    EXPECT_EQ(line.command, Command::report);
    EXPECT_EQ(line.report, ReportKind::one_file);
    EXPECT_EQ(line.pattern, "*.TXT");
    EXPECT_TRUE(line.dos);
    EXPECT_EQ(line.output, "r.txt");
    ASSERT_TRUE(line.subdirs.has_value());
    EXPECT_FALSE(*line.subdirs);

    ASSERT_EQ(parse({"--export", "--fields", "1,3,6-9"}, line, reason), ParseEnd::command);
    EXPECT_STREQ(line.fields, "YNYNNYYYYNNN");
    ASSERT_EQ(parse({"--delete", "GAMES", "work disk"}, line, reason), ParseEnd::command);
    EXPECT_EQ(line.names, (std::vector<std::string>{"GAMES", "work disk"}));
    ASSERT_EQ(parse({"--find", "doom", "--disk", "GAMES*", "--count"}, line, reason),
              ParseEnd::command);
    EXPECT_EQ(line.command, Command::find);
    EXPECT_EQ(line.find_text, "doom");
    EXPECT_EQ(line.disk_pattern, "GAMES*");
    EXPECT_TRUE(line.count_only);
    ASSERT_EQ(parse({"--find=\\GAMES\\"}, line, reason), ParseEnd::command);
    EXPECT_EQ(line.find_text, "\\GAMES\\");
    EXPECT_FALSE(line.count_only);

    struct Kind {
        const char* value;
        ReportKind kind;
    };
    for (const Kind& k : {Kind{"disk", ReportKind::all_by_disk},
                          {"subdir", ReportKind::by_subdir},
                          {"summary", ReportKind::summary},
                          {"duplicates", ReportKind::duplicates},
                          {"names", ReportKind::by_name},
                          {"disk=B*", ReportKind::one_disk}}) {
        SCOPED_TRACE(k.value);
        ASSERT_EQ(parse({"--report", k.value}, line, reason), ParseEnd::command);
        EXPECT_EQ(line.report, k.kind);
    }
    EXPECT_EQ(parse({"--report", "disk", "--help"}, line, reason), ParseEnd::help);
    EXPECT_EQ(parse({"--delete", "--version"}, line, reason), ParseEnd::version);
}

TEST(CommandArguments, AWrongListIsRefusedWithOneLineThatNamesIt) {
    struct Case {
        std::vector<std::string> args;
        const char* reason_holds;
    };
    const std::vector<Case> cases = {
        {{"--inventory", "inv"},
         "no command; give --add, --report, --export, --delete, --find or --html"},
        {{"--html"}, "--html needs a value"},
        {{"--html", ""}, "--html needs a folder for the site"},
        {{"--html", "site", "more"}, "unexpected argument \"more\": --html takes none"},
        {{"--html", "site", "--dos"}, "--dos goes with --report and --export, not with --html"},
        {{"--add"}, "--add needs at least one MEDIUM"},
        {{"--delete"}, "--delete needs at least one disk NAME"},
        {{"--report"}, "--report needs a value: disk, subdir"},
        {{"--report", "files"}, "unknown report \"files\""},
        {{"--report", "disk="}, "--report disk= needs a PATTERN"},
        {{"--report", "disk", "extra"}, "unexpected argument \"extra\": --report takes none"},
        {{"--report", "disk", "--add", "a"}, "--report and --add are two commands"},
        {{"--report", "disk", "--fields", "1"}, "--fields goes with --export, not with --report"},
        {{"--add", "a", "--dos"}, "--dos goes with --report and --export, not with --add"},
        {{"--export", "--description", "x"}, "--description goes with --add"},
        {{"--export", "--dos=yes"}, "--dos takes no value"},
        {{"--export", "--colour"}, "unknown option --colour"},
        {{"--add", "a", "--description", std::string(31, 'x')}, "at most 30 characters"},
        {{"--add", "a", "--description", "a,b"}, "the character ','"},
        {{"--add", "a", "--description",
          "price \xe2\x82\xac"
          "5"},
         "the character '\xe2\x82\xac' is not in code page 437"},
        {{"--add", "a", "--description", "bad \xc3"}, "the character '\xc3' is not in code page"},
        {{"--add", "a", "--description", std::string(15, 'x') + "\xc3\xa9" + std::string(15, 'y')},
         "at most 30 characters"},
        {{"--add", "a", "--name", "ABCDEFGHIJKL"}, "a disk name holds at most 11 characters"},
        {{"--add", "a", "--name", "MY.DISK"}, "the character '.' cannot stand in a disk name"},
        {{"--add", "a", "--name", "A*"}, "the character '*'"},
        {{"--add", "a", "--name="}, "--name needs a disk NAME"},
        {{"--add", "a", "b", "--name", "X"}, "--name names a single MEDIUM"},
        {{"--add", "a", "--name", "X", "--name-from-file"}, "two ways to name a disk"},
        {{"--report", "disk", "--keep"}, "--keep goes with --add"},
        {{"--export", "--fields", "0"}, "\"0\" is not one"},
        {{"--export", "--fields", "1,19"}, "\"19\" is not one"},
        {{"--export", "--fields", "5-2"}, "\"5-2\" is not one"},
        {{"--export", "--fields", "1,,2"}, "\"\" is not one"},
        {{"--export", "--output="}, "--output needs a file name"},
        {{"--find", ""}, "--find needs a TEXT"},
        {{"--find"}, "--find needs a value"},
        {{"--find", "a", "--disk="}, "--disk needs a disk name PATTERN"},
        {{"--find", "a", "b"}, "unexpected argument \"b\": --find takes none"},
        {{"--report", "disk", "--count"}, "--count goes with --find, not with --report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        CommandLine line;
        std::string reason;
        EXPECT_EQ(parse(c.args, line, reason), ParseEnd::refused);
        EXPECT_NE(reason.find(c.reason_holds), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

// A lone --help or --version is not a command here, although parse_command_line does answer them
// when they follow one. Single letters, a single dash and an empty list are not commands either.
TEST(CommandArguments, OnlyAFirstArgumentOfTwoDashesIsACommand) {
    struct Case {
        std::vector<std::string> args;
        bool command;
    };
    for (const Case& c : std::vector<Case>{{{"--report", "disk"}, true},
                                           {{"--help"}, false},
                                           {{"--version"}, false},
                                           {{"B", "N", "A", "C:\\DATA", "N", "D"}, false},
                                           {{"-x"}, false},
                                           {{}, false}}) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "talliver");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        EXPECT_EQ(is_command(static_cast<int>(argv.size()), argv.data()), c.command);
    }
}

// A pattern given as text is what the same keys typed into the report's
// field give, for both fields.
TEST(TypedPatterns, TextMeansWhatTheSameKeysTypedMean) {
    // Each text is queued as keys, closed with Enter and read by the report's own field; the
    // result must equal what the form function makes of the text alone. A new console for each
    // text keeps leftover keys out of the next one.
    const std::vector<std::string> disk_texts = {"B*",  "games", "DISK?",      "A b",
                                                 "a,b", "*",     "ABCDEFGHIJK"};
    for (const std::string& text : disk_texts) {
        SCOPED_TRACE(text);
        test::ScriptedConsole console;
        console.type(text).key(KEY_ENTER_CODE);
        // Room for the 11 characters of a disk name and the terminator.
        char typed[12];
        enter_disk_pattern(typed);
        char formed[12];
        EXPECT_TRUE(form_disk_pattern(text, formed));
        EXPECT_STREQ(formed, typed);
    }
    // Eleven letters without a dot still fit the field; the twelve tried further down do not.
    const std::vector<std::string> file_texts = {"*.TXT",  "readme",       "README.TXT",  "*.*",
                                                 "a?c.d*", "ABCDEFGH.IJK", "ABCDEFGHIJK", "x+y.z"};
    for (const std::string& text : file_texts) {
        SCOPED_TRACE(text);
        test::ScriptedConsole console;
        console.type(text).key(KEY_ENTER_CODE);
        // Eight characters, a dot, three more and the terminator.
        char typed[13];
        enter_file_pattern(typed);
        char formed[13];
        EXPECT_TRUE(form_file_pattern(text, formed));
        EXPECT_STREQ(formed, typed);
    }
    // Sized for the longer file pattern, so it serves both kinds.
    char pattern[13];
    // The star fills the rest of its part with question marks: ten after the B here, and eight
    // before the dot in the file pattern below.
    ASSERT_TRUE(form_disk_pattern("B*", pattern));
    EXPECT_STREQ(pattern, "B??????????");
    ASSERT_TRUE(form_file_pattern("*.TXT", pattern));
    EXPECT_STREQ(pattern, "????????.TXT");
    // Keys left once the field has ended: the text does not fit it.
    EXPECT_FALSE(form_disk_pattern("ABCDEFGHIJKL", pattern));
    // The star has already filled the field, so the C is left over. The extension TXTX is refused
    // for the same reason, having one letter too many.
    EXPECT_FALSE(form_disk_pattern("B*C", pattern));
    EXPECT_FALSE(form_file_pattern("*.TXTX", pattern));
    EXPECT_FALSE(form_file_pattern("ABCDEFGHIJKL", pattern));
}

}  // namespace
}  // namespace talliver
