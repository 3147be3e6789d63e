// The commands as a user meets them, next to the full-screen program on the
// same catalogue: the disks taken with --add, then every report that the
// full-screen program writes to its report file (in a real terminal) is
// byte for byte what --report --dos gives, in both layouts, and the export
// file is what --export --dos gives with the same fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/report_files.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;

class EndToEndCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        if (!have_tool("mcopy") || !have_tool("mkfs.fat")) GTEST_SKIP() << "mtools, dosfstools";
    }

    // Runs a shell line in the working folder, in UTC; its exit status.
    int sh(const std::string& line) const { return folders.sh(line); }
    std::string talliver() const { return shell_quoted(TALLIVER_BINARY); }

    // A floppy image of host files (relative path, size), label or none.
    void make_image(const std::string& name, const std::string& label,
                    const std::vector<std::pair<std::string, int>>& files) const {
        const fs::path tree = root / ("tree-" + name);
        for (const auto& [path, size] : files) {
            fs::create_directories((tree / path).parent_path());
            std::ofstream(tree / path) << std::string(static_cast<std::size_t>(size), 'x');
            ASSERT_EQ(sh("touch -d '1994-06-0" + std::to_string(1 + size % 9) + " 1" +
                         std::to_string(size % 10) + ":2" + std::to_string(size % 10) + ":00' " +
                         shell_quoted((tree / path).string())),
                      0);
        }
        const std::string image = shell_quoted((root / name).string());
        ASSERT_EQ(sh("mkfs.fat -C " + (label.empty() ? "" : "-n " + label + " ") + image + " 1440"),
                  0);
        ASSERT_EQ(sh("mcopy -s -m -i " + image + " " + shell_quoted(tree.string()) + "/* ::/"), 0);
    }

    const RunFolders folders;
    const fs::path root = folders.path();
};

struct ReportRun {
    const char* kind;               // --report KIND
    std::vector<const char*> keys;  // the menu keys up to the output choice
    const char* file;
};

TEST_F(EndToEndCommands, ReportsAndExportAreTheBytesOfTheFilesTheFullScreenProgramWrites) {
    make_image("work.img", "WORKDISK",
               {{"README.TXT", 1234},
                {"DOCS/LETTER.DOC", 5000},
                {"DOCS/README.TXT", 77},
                {"VERYLONGNAMEA/ANOTHERLONGB/THIRDLEVEL/DEEP.DAT", 9}});
    make_image("games.img", "GAMES",
               {{"CHESS.EXE", 40000}, {"README.TXT", 3}, {"SAVES/G1.SAV", 1}});
    make_image("spare.img", "", {{"LETTER.DOC", 12}});
    std::vector<std::pair<std::string, int>> many;
    for (int i = 0; i < 130; ++i) many.emplace_back("F" + std::to_string(1000 + i) + ".TXT", i);
    make_image("big.img", "BIG", many);
    fs::create_directories(root / "work" / "INV");
    ASSERT_EQ(sh(talliver() + " --add --inventory INV --description 'Test disks' ../work.img "
                              "../games.img ../spare.img ../big.img"),
              0);

    const std::vector<ReportRun> runs = {
        {"disk", {"1", "1"}, "DISKRPT.TLV"},
        {"subdir", {"1", "2"}, "SUBRPT.TLV"},
        {"summary", {"1", "3"}, "SUMRPT.TLV"},
        {"duplicates", {"2"}, "DUPRPT.TLV"},
        {"names", {"3"}, "FILERPT.TLV"},
        {"disk=W*", {"4", "W", "*"}, "ONEDISK.TLV"},
        {"file=*.TXT", {"5", "*", ".", "T", "X", "T"}, "ONEFILE.TLV"},
    };
    for (const char* layout : {"D", "N"}) {
        SCOPED_TRACE(layout);
        TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:\\INV", "N", layout},
                         folders.options());
        ASSERT_TRUE(past_title(tmux));
        ASSERT_TRUE(tmux.wait_for_text("Take Inventory on A:", 10s)) << tmux.capture();
        if (layout[0] == 'D') {
            // The full-screen program holds the catalogue: a command that would
            // save waits for it and gives up; one that only reads goes ahead.
            EXPECT_EQ(sh(talliver() + " --delete --inventory INV GAMES"), 2);
            EXPECT_EQ(sh(talliver() + " --report summary --inventory INV"), 0);
        }
        for (const ReportRun& run : runs) {
            SCOPED_TRACE(run.kind);
            tmux.send_key(run.keys.front());
            if (std::string_view(run.keys.front()) != "1" &&
                std::string_view(run.keys.front()) != "4" &&
                tmux.wait_for_text("Sort, continue with report", 2s))
                tmux.send_key("s");
            for (std::size_t i = 1; i < run.keys.size(); ++i) tmux.send_key(run.keys[i]);
            ASSERT_TRUE(tmux.wait_for_text("Pick Output Choice !", 10s)) << tmux.capture();
            tmux.send_key("a");
            ASSERT_TRUE(tmux.wait_for_text("Press a key when disk drive is ready!", 10s))
                << tmux.capture();
            tmux.send_key("x");
            const fs::path file = root / "work" / "INV" / run.file;
            ASSERT_TRUE(wait_for_file_end(file, "\r\n\f")) << tmux.capture();
            ASSERT_TRUE(tmux.wait_for_text_gone("Writing file to disk", 10s)) << tmux.capture();

            const fs::path out = root / (std::string(run.file) + "." + layout);
            ASSERT_EQ(sh(talliver() + " --report " + shell_quoted(run.kind) + " --dos " +
                         (layout[0] == 'D' ? "--subdirs" : "--no-subdirs") +
                         " --inventory INV --output " + shell_quoted(out.string())),
                      0);
            EXPECT_EQ(read_bytes(out), read_bytes(file));
            // On standard output without --dos: LF line ends, no form feeds.
            std::string lf = read_bytes(file);
            std::erase(lf, '\f');
            std::string plain;
            for (std::size_t i = 0; i < lf.size(); ++i)
                if (!(lf[i] == '\r' && i + 1 < lf.size() && lf[i + 1] == '\n')) plain += lf[i];
            ASSERT_EQ(sh(talliver() + " --report " + shell_quoted(run.kind) + " " +
                         (layout[0] == 'D' ? "--subdirs" : "--no-subdirs") + " --inventory INV > " +
                         shell_quoted(out.string())),
                      0);
            EXPECT_EQ(read_bytes(out), plain);
        }

        // Leaving: the export in the first run, with fields 4 and 11 left out.
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("into another program - Y or N?", 10s)) << tmux.capture();
        if (layout[0] == 'N') {
            tmux.send_key("n");
            ASSERT_TRUE(tmux.wait_for_exit(20s).has_value()) << tmux.capture();
            continue;
        }
        tmux.send_key("y");
        ASSERT_TRUE(tmux.wait_for_text("Use ESC key when done changing choices.", 10s));
        tmux.send_keys({"Enter", "Enter", "Enter", "n", "Enter", "Enter", "Enter", "Enter", "Enter",
                        "Enter", "n"});
        tmux.send_key("Escape");
        ASSERT_TRUE(tmux.wait_for_text("Press a key when drive is ready.", 10s)) << tmux.capture();
        tmux.send_key("x");
        // Nothing to save: the notice of where the export went waits for a key.
        ASSERT_TRUE(tmux.wait_for_text("Written to ", 10s)) << tmux.capture();
        EXPECT_NE(tmux.capture().find("/INV/ASCIIFIL.TLV"), std::string::npos) << tmux.capture();
        tmux.send_key("x");
        auto status = tmux.wait_for_exit(20s);
        ASSERT_TRUE(status.has_value()) << tmux.capture();
        const fs::path out = root / "export.txt";
        ASSERT_EQ(sh(talliver() + " --export --fields 1-3,5-10,12 --dos --inventory INV > " +
                     shell_quoted(out.string())),
                  0);
        const std::string exported = read_bytes(root / "work" / "INV" / "ASCIIFIL.TLV");
        EXPECT_GT(exported.size(), 1000u);
        EXPECT_EQ(read_bytes(out), exported);
    }
}

}  // namespace
}  // namespace talliver::test
