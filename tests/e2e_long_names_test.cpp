// What is kept beyond the records, as the shell commands show it: a host
// tree with long names, a deep folder and a sparse 5 GiB file taken with
// --add, then --report --long-names beside the plain report, and the
// export's further fields.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_tools.h"
#include "tests/support/temp_tree.h"

namespace talliver::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class LongNamesCommands : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("inv");
        tree.dir("disk");
        tree.dir("disk/Reports 1996");
        tree.write("disk/Reports 1996/Quarterly Report 1996.doc", "report");
        tree.write("disk/README.TXT", "plain");
        tree.write("disk/bad \xff name.txt", "latin-1");
        tree.file("disk/big video.mkv", 5ll << 30);
        ASSERT_EQ(run_quiet(talliver() + " --add --description 'Long names' " + at("disk")), 0);
    }
    std::string talliver() const {
        return shell_quoted(TALLIVER_BINARY) + " --inventory " + at("inv");
    }
    std::string at(const char* relative) const { return shell_quoted(tree.at(relative)); }

    TempTree tree;
};

TEST_F(LongNamesCommands, ReportsShowTheLongNamesBesideTheirLinesAndNothingElseChanges) {
    for (const char* kind :
         {"disk", "subdir", "summary", "duplicates", "names", "'disk=*'", "'file=*.*'"}) {
        for (const char* layout : {" --subdirs", " --no-subdirs"}) {
            SCOPED_TRACE(std::string(kind) + layout);
            const std::string report = talliver() + " --report " + kind + layout;
            const std::vector<std::string> plain = lines_of(run_output(report));
            const std::vector<std::string> whole = lines_of(run_output(report + " --long-names"));
            ASSERT_EQ(whole.size(), plain.size());
            ASSERT_FALSE(plain.empty());
            for (std::size_t i = 0; i < plain.size(); ++i) {
                ASSERT_EQ(whole[i].substr(0, plain[i].size()), plain[i]) << i;
                const std::string note = whole[i].substr(plain[i].size());
                if (note.empty()) continue;
                if (plain[i].find("QUARTE~1.DOC") != std::string::npos)
                    EXPECT_EQ(note, "  Quarterly Report 1996.doc  in \\Reports 1996");
                else if (plain[i].find("BIGVID~1.MKV") != std::string::npos)
                    EXPECT_EQ(note, "  big video.mkv");
                else if (plain[i].find("BAD_NA~1.TXT") != std::string::npos)
                    EXPECT_EQ(note, "  bad \\xFF name.txt");
                else if (plain[i].ends_with("REPORT~1"))  // the subdirectory report's heading
                    EXPECT_EQ(note, "  in \\Reports 1996");
                else
                    ADD_FAILURE() << "a note beside " << plain[i] << ": " << note;
            }
        }
    }
    // The file lines of the all-files report carry the three notes.
    const std::string disk = run_output(talliver() + " --report disk --long-names");
    EXPECT_NE(disk.find("  Quarterly Report 1996.doc  in \\Reports 1996\n"), std::string::npos);
    EXPECT_NE(disk.find("  big video.mkv\n"), std::string::npos);
    EXPECT_NE(disk.find("  bad \\xFF name.txt\n"), std::string::npos);
}

TEST_F(LongNamesCommands, TheExportsFurtherFieldsFollowTheTwelve) {
    const std::vector<std::string> lines =
        lines_of(run_output(talliver() + " --export --fields 6,7,13-18"));
    std::vector<std::string> want = {
        "BAD_NA~1.TXT,     7,bad \\xFF name.txt,7,,,3,",
        "BIGVID~1.MKV,2147483647,big video.mkv,5368709120,,,3,",
        "QUARTE~1.DOC,     6,Quarterly Report 1996.doc,6,REPORT~1,Reports 1996,1,",
        "README  .TXT,     5,README.TXT,5,,,3,",
    };
    ASSERT_EQ(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // The free space is the host's, whatever it is this moment.
        const std::string line = lines[i].substr(0, lines[i].rfind(',') + 1);
        EXPECT_EQ(line, want[i]);
        EXPECT_GT(std::stoull(lines[i].substr(lines[i].rfind(',') + 1)), 0u);
    }
}

// An export of the twelve fields is the records alone: it does not read the
// side file, so a damaged one neither changes it nor is told; asked for a
// field of the side file, the export tells the damage.
TEST_F(LongNamesCommands, WhatIsWrittenFromTheRecordsAloneDoesNotReadTheSideFile) {
    // Standard error too (run_output keeps standard output only).
    const auto both = [](const std::string& command) {
        return run_output("{ " + command + " 2>&1; }");
    };
    const std::string before = run_output(talliver() + " --export");
    ASSERT_FALSE(before.empty());
    tree.write("inv/FULL-INV.TLV", "not the side file");
    const std::string notice = "FULL-INV.TLV: damaged";
    EXPECT_EQ(both(talliver() + " --export"), before);
    EXPECT_EQ(both(talliver() + " --export --fields 1-12 --csv").find(notice), std::string::npos);
    EXPECT_NE(both(talliver() + " --export --fields 6,13").find(notice), std::string::npos);
    // So for the reports: only the totals and --long-names read it.
    for (const char* kind : {"disk", "duplicates", "names", "'disk=*'", "'file=*.*'"})
        EXPECT_EQ(both(talliver() + " --report " + kind).find(notice), std::string::npos) << kind;
    for (const char* kind : {"summary", "subdir", "names --long-names"})
        EXPECT_NE(both(talliver() + " --report " + kind).find(notice), std::string::npos) << kind;
}

}  // namespace
}  // namespace talliver::test
