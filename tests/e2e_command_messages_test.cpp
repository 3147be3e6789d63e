// The commands as a script meets them: for each way a command can go wrong,
// its exit status and the one line on standard error that names what went
// wrong and what to do; and that what could be done was done.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/config_record.h"
#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

// The result of one shell line. The status starts at -1, a value no exit status can have, so a run
// that never exited normally cannot match an expected one.
struct Outcome {
    int status = -1;
    std::string errors;  // standard error
};

// Each test gets its own folder tree. Commands run in work/, so the image made beside it is
// reached as ../games.img, and INV and EMPTY are given as relative names.
class CommandMessages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("mkfs.fat") || !have_tool("mcopy")) GTEST_SKIP() << "dosfstools, mtools";
        fs::create_directories(at("work/INV"));
        fs::create_directories(at("work/EMPTY"));
        ASSERT_EQ(run("mkfs.fat -C -n GAMES ../games.img 360 && echo x > ../x.txt && "
                      "mcopy -i ../games.img ../x.txt ::/")
                      .status,
                  0);
    }
    std::string at(std::string_view relative) const { return folders.at(relative); }

    // Runs a shell line in work/, in UTC with its own HOME.
    Outcome run(const std::string& line) const {
        const std::string errors = at("errors.txt");
        // The braces make the redirections cover the whole line, including cases that chain
        // several commands or start one in the background. With /dev/null as input, a command that
        // reads its input meets end of file instead of waiting.
        const std::string command = "{ " + folders.shell_line(line) + "; } </dev/null >" +
                                    shell_quoted(at("out.txt")) + " 2>" + shell_quoted(errors);
        const int status = std::system(command.c_str());
        Outcome r;
        // If the shell was ended by a signal, or could not be started, there is no exit status to
        // extract and -1 is returned.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.errors = folders.read("errors.txt");
        return r;
    }
    std::string talliver() const { return shell_quoted(TALLIVER_BINARY); }

    // Replaces the settings file in work/. The path is stored as given, unchecked, so that a test
    // can also store one the program must refuse.
    void write_config(const char* path) const {
        Settings s;
        s.display_mode = 'B';
        s.label_option = 'N';
        s.inventory_drive = 'A';
        std::snprintf(s.inventory_path, sizeof s.inventory_path, "%s", path);
        s.info_screens = 'N';
        s.subdir_names = 'D';
        const ConfigRecord record = encode_config(s);
        // The stream is a temporary, closed at the end of this statement, so the record is on disk
        // before the next command reads it.
        std::ofstream(at("work/CONFIG.TLV"), std::ios::binary)
            .write(reinterpret_cast<const char*>(record.data()), record.size());
    }

    RunFolders folders;
};

TEST_F(CommandMessages, EachFailureEndsWithItsStatusAndOneLineThatNamesIt) {
    struct Case {
        const char* what;
        std::string line;
        int status;
        const char* says;
    };
    const std::string t = talliver();
    const std::vector<Case> cases = {
        {"no settings", t + " --report disk", 2,
         "talliver: no CONFIG.TLV in the current directory: run talliver here once to set it "
         "up, or give --inventory DIR\n"},
        {"missing directory", t + " --report disk --inventory NOWHERE", 2,
         "talliver: --inventory NOWHERE: No such file or directory (make the directory first)\n"},
        {"no catalogue", t + " --export --inventory EMPTY", 2,
         "talliver: no catalogue in EMPTY (no FILE-INV.TLV there): take disks with talliver "
         "--add MEDIUM\n"},
        {"bad option", t + " --report disk --colour", 2,
         "talliver: unknown option --colour (talliver --help lists them)\n"},
        {"pattern too long", t + " --report disk=ABCDEFGHIJKL --inventory INV", 2,
         "talliver: --report disk=ABCDEFGHIJKL: a disk name pattern holds 11 places"},
        {"medium missing", t + " --add --inventory INV ../games.img ../nothing.img", 1,
         "talliver: ../games.img: GAMES, 1 file, 1 directory; new disk\n"
         "talliver: ../nothing.img: not taken: No such file or directory\n"},
        {"none taken", t + " --add --inventory INV ../nothing.img '../none/*.img'", 2,
         "talliver: ../nothing.img: not taken: No such file or directory\n"
         "talliver: ../none/*.img: not taken: no media found\n"
         "talliver: nothing was changed\n"},
        {"list missing", t + " --add --inventory INV @../shelf.txt", 2,
         "talliver: @../shelf.txt: not taken: No such file or directory\n"
         "talliver: nothing was changed\n"},
        {"name not found", t + " --delete --inventory INV NOSUCH", 1,
         "talliver: NOSUCH: no such disk in the catalogue in INV\n"},
        {"output cannot be made", t + " --report summary --inventory INV --output NO/r.txt", 2,
         "talliver: NO/r.txt: No such file or directory\n"},
        // A preloaded faketime comes before a sanitizer's runtime.
        {"clock not set",
         "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 faketime "
         "'1980-01-01 10:00:00' " +
             t + " --add --inventory INV ../games.img",
         2,
         "talliver: the system clock shows 1/1/1980, so it is not set; --add stamps every disk "
         "with the date of the run: set the clock first\n"},
        {"directory in use",
         "flock INV sleep 8 & sleep 0.3; " + t +
             " --delete --inventory INV GAMES; s=$?; kill %1; exit $s",
         2,
         "talliver: INV is in use by another talliver (waited 5 seconds); try again once it has "
         "ended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.line);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_TRUE(r.errors.starts_with(c.says)) << r.errors;
    }
    // The disk that could be taken was taken; the one in use stayed.
    EXPECT_EQ(fs::file_size(at("work/INV/DISK-INV.TLV")), 124u);

    // A file record that fits no directory: told, and the report goes on.
    {
        std::ofstream damage(at("work/INV/FILE-INV.TLV"), std::ios::binary | std::ios::app);
        const std::string record = std::string("\x63\x00", 2) + std::string(35, 'x');
        damage.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    Outcome damaged = run(t + " --report summary --inventory INV");
    EXPECT_EQ(damaged.status, 0) << damaged.errors;
    EXPECT_EQ(damaged.errors,
              "talliver: INV: 1 of 2 file records fit no directory and were left out\n");
    damaged = run(t + " --add --inventory INV ../games.img");
    EXPECT_EQ(damaged.status, 0) << damaged.errors;
    EXPECT_TRUE(damaged.errors.starts_with(
        "talliver: INV: 1 of 2 file records fit no directory and were left out\n"
        "talliver: INV: the save keeps this pair unchanged as FILE-INV.DMG and DISK-INV.DMG\n"))
        << damaged.errors;
    EXPECT_EQ(fs::file_size(at("work/INV/FILE-INV.DMG")), 2u * 37);
    EXPECT_EQ(fs::file_size(at("work/INV/FILE-INV.TLV")), 37u);

    write_config("c:\\inv\\");
    Outcome r = run(t + " --report summary");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(folders.read("out.txt").find("GAMES        "), std::string::npos);
    r = run(t + " --delete games");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(fs::file_size(at("work/INV/DISK-INV.TLV")), 0u);
    r = run(t + " --report disk");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "talliver: nothing to report: the catalogue in C:\\INV holds no disk\n");

    write_config("\\DATA");
    r = run(t + " --report disk");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.starts_with("talliver: CONFIG.TLV: the inventory path \"\\DATA\" must "
                                     "begin with a drive letter from A to M"))
        << r.errors;
}

// A DISK-INV.TLV whose FILE-INV.TLV is gone: --add refuses as it does the
// reverse, naming both files, and no file of the directory is touched (the
// save would have moved DISK-INV.TLV and the good .BAK pair with it).
TEST_F(CommandMessages, ADiskInvWithoutItsFileInvIsRefused) {
    const std::string t = talliver();
    ASSERT_EQ(run(t + " --add --inventory INV ../games.img").status, 0);
    ASSERT_EQ(run(t + " --add --inventory INV ../games.img").status, 0);
    ASSERT_TRUE(fs::exists(at("work/INV/FILE-INV.BAK")));
    fs::remove(at("work/INV/FILE-INV.TLV"));
    const std::string bak_files = folders.read("work/INV/FILE-INV.BAK");
    const std::string bak_disks = folders.read("work/INV/DISK-INV.BAK");
    const std::string disks = folders.read("work/INV/DISK-INV.TLV");
    for (const char* command : {" --add --inventory INV ../games.img", " --export --inventory INV",
                                " --delete --inventory INV GAMES"}) {
        SCOPED_TRACE(command);
        const Outcome r = run(t + command);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors,
                  "talliver: INV holds DISK-INV.TLV but not FILE-INV.TLV: find FILE-INV.TLV "
                  "(FILE-INV.BAK is the one of the save before), or move DISK-INV.TLV away to "
                  "start anew\n");
    }
    EXPECT_EQ(folders.read("work/INV/FILE-INV.BAK"), bak_files);
    EXPECT_EQ(folders.read("work/INV/DISK-INV.BAK"), bak_disks);
    EXPECT_EQ(folders.read("work/INV/DISK-INV.TLV"), disks);
    EXPECT_FALSE(fs::exists(at("work/INV/FILE-INV.TLV")));
}

// A quoted pattern and an @list name their media as a drive mapped to them
// does, in the same order: a pattern in name order with numbers by value,
// a list in its own order (relative paths from its folder), each where it
// stands among the arguments.
TEST_F(CommandMessages, AddTakesAPatternAndAListAsADriveDoes) {
    for (const char* name : {"games1", "games2", "games10", "docs"}) {
        fs::create_directories(at(std::string("shelf/") + name));
        std::ofstream(at(std::string("shelf/") + name + "/F.TXT")) << name;
    }
    std::ofstream(at("shelf/list.txt")) << "# the shelf\n\ndocs\r\ngames2\n";
    const Outcome r = run(talliver() + " --add --inventory INV '../shelf/games1*' ../games.img " +
                          "@../shelf/list.txt");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> names;
    std::size_t at_line = 0;
    while (at_line < r.errors.size()) {
        const std::size_t end = r.errors.find('\n', at_line);
        const std::string text = r.errors.substr(at_line, end - at_line);
        names.push_back(text.substr(0, text.find(',')));
        at_line = end == std::string::npos ? end : end + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "talliver: ../shelf/games1: GAMES1", "talliver: ../shelf/games10: GAMES10",
                         "talliver: ../games.img: GAMES", "talliver: ../shelf/docs: DOCS",
                         "talliver: ../shelf/games2: GAMES2"}))
        << r.errors;
    EXPECT_EQ(fs::file_size(at("work/INV/DISK-INV.TLV")), 5u * 124);
}

// Names with an escape sequence's ESC and a lone 9Bh (an 8-bit CSI) in them,
// written into a FAT image's directory: --add says where trouble is with the
// name as the PC screen shows it (an arrow and a cent sign), and the report
// and the export write "_" for both; no byte of either reaches a terminal.
TEST_F(CommandMessages, NamesFromAMediumCannotActOnTheTerminal) {
    ASSERT_EQ(run("mkfs.fat -C -n GAMES ../names.img 360 && printf 'PK\\003\\004cut' > ../AXY.ZIP "
                  "&& mcopy -i ../names.img ../AXY.ZIP ::/")
                  .status,
              0);
    std::string image = folders.read("names.img");
    const std::size_t entry = image.find("AXY     ZIP");
    ASSERT_NE(entry, std::string::npos);
    image.replace(entry, 3, "A\x1b\x9b");
    std::ofstream(at("names.img"), std::ios::binary) << image;

    auto no_raw_byte = [](const std::string& text) {
        return text.find('\x1b') == std::string::npos && text.find('\x9b') == std::string::npos;
    };
    const Outcome added = run(talliver() + " --add --archives --inventory INV ../names.img");
    EXPECT_EQ(added.status, 0) << added.errors;
    EXPECT_TRUE(no_raw_byte(added.errors)) << added.errors;
    EXPECT_NE(added.errors.find("talliver: ../names.img: A\u2190\u00a2.ZIP: "), std::string::npos)
        << added.errors;
    for (const char* command : {" --report disk --inventory INV", " --export --inventory INV"}) {
        SCOPED_TRACE(command);
        const Outcome r = run(talliver() + command);
        EXPECT_EQ(r.status, 0) << r.errors;
        const std::string out = folders.read("out.txt");
        EXPECT_TRUE(no_raw_byte(out)) << out;
        EXPECT_NE(out.find("A__"), std::string::npos) << out;
    }
}

// Attributes that are a quotation mark (hidden and archive, 22h) or a
// control byte (read-only, 01h; system, 04h) as a byte, written as "_":
// Python's csv module reads the plain export as one row a file (three rows
// for four files before), and --csv as a header and one row a file,
// with the attributes as letters and the dates in ISO form.
TEST_F(CommandMessages, SpreadsheetsReadTheExportRowByRow) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3";
    ASSERT_EQ(run("mkfs.fat -C -n SHEET ../sheet.img 360 && for f in A B C D; do echo $f > "
                  "../$f.TXT; done && mcopy -i ../sheet.img ../A.TXT ../B.TXT ../C.TXT ../D.TXT "
                  "::/ && mattrib -i ../sheet.img +h +a ::/A.TXT && mattrib -i ../sheet.img -a "
                  "+r ::/B.TXT && mattrib -i ../sheet.img +s -a ::/C.TXT")
                  .status,
              0);
    ASSERT_EQ(run(talliver() + " --add --inventory INV ../sheet.img").status, 0);
    const std::string rows_of =
        "python3 -c 'import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=\"\", "
        "encoding=\"utf-8\"))); print(len(rows)); [print(\"|\".join(r)) for r in rows]' ";

    ASSERT_EQ(
        run(talliver() + " --export --inventory INV --fields 6,10 --output ../plain.csv").status,
        0);
    ASSERT_EQ(run(rows_of + "../plain.csv").status, 0);
    EXPECT_EQ(folders.read("out.txt"),
              "4\nA       .TXT|_\nB       .TXT|_\nC       .TXT|_\nD       .TXT| \n");

    const Outcome csv = run(talliver() + " --export --csv --inventory INV --fields 1,6-10,12 "
                                         "--output ../sheet.csv");
    ASSERT_EQ(csv.status, 0) << csv.errors;
    const std::string bytes = folders.read("sheet.csv");
    EXPECT_TRUE(bytes.starts_with("disk,file_name,size,date,time,attributes,subdirectory\r\n"))
        << bytes;
    ASSERT_EQ(run(rows_of + "../sheet.csv").status, 0);
    const std::string rows = folders.read("out.txt");
    EXPECT_TRUE(rows.starts_with("5\ndisk|file_name|size|date|time|attributes|subdirectory\n"
                                 "SHEET|A.TXT|2|"))
        << rows;
    for (const char* row :
         {"|A.TXT|2|", "|HA|\n", "|B.TXT|2|", "|R|\n", "|C.TXT|2|", "|S|\n", "|D.TXT|2|", "|A|\n"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << " in " << rows;
    // The date as YYYY-MM-DD and the time as HH:MM.
    const std::size_t date = rows.find("|A.TXT|2|") + 9;
    EXPECT_EQ(rows.substr(date + 4, 1), "-") << rows;
    EXPECT_EQ(rows.substr(date + 7, 1), "-") << rows;
    EXPECT_EQ(rows.substr(date + 10, 1), "|") << rows;
    EXPECT_EQ(rows.substr(date + 13, 1), ":") << rows;
}

// An export into a file that cannot be finished (a file-size limit, which
// used to end the program at once and leave the file half written) is
// told as a full disk is, and the file written before stays as it was.
TEST_F(CommandMessages, AnExportThatCannotBeFinishedLeavesTheOldFile) {
    fs::create_directories(at("many"));
    for (int i = 0; i < 40; ++i) std::ofstream(at("many/F" + std::to_string(i) + ".TXT")) << i;
    ASSERT_EQ(run(talliver() + " --add --inventory INV ../many").status, 0);
    ASSERT_EQ(run(talliver() + " --export --inventory INV --output ../export.txt").status, 0);
    const std::string before = folders.read("export.txt");
    ASSERT_GT(before.size(), 2048u);
    fs::create_directories(at("link"));
    fs::create_symlink(at("export.txt"), at("link/export.txt"));

    for (const char* output : {"../export.txt", "../link/export.txt"}) {
        SCOPED_TRACE(output);
        const Outcome cut = run(
            "sh -c " + shell_quoted("ulimit -f 1; exec " + talliver() +
                                    " --export --inventory INV --fields 1-12 --output " + output));
        EXPECT_EQ(cut.status, 2) << cut.errors;
        EXPECT_EQ(cut.errors, std::string("talliver: ") + output +
                                  ": No space left on device; the output is not complete, and "
                                  "the file there before is left as it was\n");
        EXPECT_EQ(folders.read("export.txt"), before);
        EXPECT_FALSE(fs::exists(at("export.txt.talliver-new")));
    }
    // Complete, it replaces the file (through the link, which stays).
    ASSERT_EQ(
        run(talliver() + " --export --inventory INV --fields 1 --output ../link/export.txt").status,
        0);
    EXPECT_TRUE(fs::is_symlink(at("link/export.txt")));
    EXPECT_LT(folders.read("export.txt").size(), before.size());
}

// Something other than a file where FILE-INV.TLV should be: the message says
// what it is, where it used to say "Permission denied" even to root.
TEST_F(CommandMessages, WhatStandsInPlaceOfTheCatalogueIsNamed) {
    struct Case {
        const char* what;
        const char* make;
        const char* says;
    };
    for (const Case& c : {Case{"directory", "mkdir INV/FILE-INV.TLV", "a directory"},
                          Case{"named pipe", "mkfifo INV/FILE-INV.TLV", "a named pipe (FIFO)"},
                          Case{"link loop", "ln -s FILE-INV.TLV INV/FILE-INV.TLV",
                               "a symbolic link (a file is not opened through one)"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("work/INV"));
        fs::create_directories(at("work/INV"));
        ASSERT_EQ(run(c.make).status, 0);
        for (const char* command : {" --report disk", " --add ../games.img"}) {
            const Outcome r = run(talliver() + command + " --inventory INV");
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.errors, std::string("talliver: INV/FILE-INV.TLV is ") + c.says +
                                    ", not the catalogue's file: move it away, or put "
                                    "FILE-INV.TLV there\n")
                << command;
        }
    }
}

// A CD image whose volume descriptor puts the root directory at sector 0
// is damaged, and --add says so (it used to say "No such file or
// directory", as of a disc with nothing on it).
TEST_F(CommandMessages, AnIsoWhoseRootLiesOutsideItIsDamaged) {
    if (!have_tool("genisoimage")) GTEST_SKIP() << "genisoimage";
    fs::create_directories(at("cd"));
    std::ofstream(at("cd/A.TXT")) << "a";
    ASSERT_EQ(run("genisoimage -quiet -V CDTEST -o ../cd.iso ../cd").status, 0);
    std::string image = folders.read("cd.iso");
    // The root's extent, both byte orders, in the primary descriptor.
    image.replace(16 * 2048 + 156 + 2, 8, std::string(8, '\0'));
    std::ofstream(at("cd.iso"), std::ios::binary) << image;
    const Outcome r = run(talliver() + " --add --inventory INV ../cd.iso");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "talliver: ../cd.iso: not taken: damaged image: no root directory where "
                        "its descriptor says\n"
                        "talliver: nothing was changed\n");
}

}  // namespace
}  // namespace talliver::test
