// --add over media whose names collide, as a shelf of CD images made with
// genisoimage all carry ISOIMAGE: each run's exit status and messages, and
// the catalogue it leaves, disk by disk; a re-take after files were added,
// removed and touched lists exactly those; and a run killed between media
// leaves the catalogue of the last save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_steps.h"
#include "tests/support/host_tools.h"
#include "tests/support/tmux_session.h"

namespace talliver::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    int status = -1;
    std::string out;     // standard output
    std::string errors;  // standard error
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// "NAME    .EXT" -> "NAME.EXT"
std::string plain_name(const char* stored) {
    std::string name(stored, 12);
    if (name[8] != '.') return trimmed(name);
    return trimmed(name.substr(0, 8)) + "." + trimmed(name.substr(9));
}

class AddChanges : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("genisoimage") || !have_tool("mkfs.fat") || !have_tool("mcopy"))
            GTEST_SKIP() << "genisoimage, dosfstools, mtools";
        fs::create_directories(at("work/INV"));
    }
    std::string at(std::string_view relative) const { return folders.at(relative); }

    Outcome add(const std::string& arguments) const {
        const std::string command = "{ " +
                                    folders.shell_line(shell_quoted(TALLIVER_BINARY) +
                                                       " --add --inventory INV " + arguments) +
                                    "; } </dev/null >" + shell_quoted(at("out.txt")) + " 2>" +
                                    shell_quoted(at("errors.txt"));
        const int status = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = folders.read("out.txt");
        r.errors = folders.read("errors.txt");
        return r;
    }

    // The catalogue as saved: each disk with the names of its files.
    std::map<std::string, std::vector<std::string>> catalogue() const {
        std::map<std::uint16_t, std::string> disk_of;
        std::map<std::string, std::vector<std::string>> disks;
        for (const DiskEntry& d : stored_directories(at("work/INV/DISK-INV.TLV"))) {
            disk_of[d.number] = trimmed(d.disk_name);
            disks[trimmed(d.disk_name)];
        }
        for (const FileEntry& f : stored_files(at("work/INV/FILE-INV.TLV")))
            disks[disk_of[f.number]].push_back(plain_name(f.file_name));
        return disks;
    }

    static std::string today() {
        const std::time_t now = std::time(nullptr);
        const std::tm* t = std::localtime(&now);
        char text[48];
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", t->tm_mon + 1, t->tm_mday,
                      t->tm_year % 100);
        return text;
    }

    const RunFolders folders;
};

TEST_F(AddChanges, MediaUnderOneLabelAreNeverReplacedUnseen) {
    // Three CDs labelled ISOIMAGE, each with a file of its own; two floppies
    // without a label whose file names differ only in case.
    ASSERT_EQ(folders.sh("true; for n in 1 2 3; do mkdir -p cd$n && echo $n > cd$n/DISC$n.TXT && "
                         "genisoimage -quiet -V ISOIMAGE -o cd$n.iso cd$n || exit 1; done && "
                         "mkfs.fat -C GAMES.IMG 360 && mkfs.fat -C games.img 360 && "
                         "echo u > UPPER.TXT && mcopy -i GAMES.IMG UPPER.TXT ::/ && "
                         "echo l > LOWER.TXT && mcopy -i games.img LOWER.TXT ::/",
                         ""),
              0);
    using Disks = std::map<std::string, std::vector<std::string>>;
    const std::string date = today();
    struct Run {
        const char* what;
        std::string arguments;
        int status;
        std::vector<std::string> says;  // lines of standard error, each its own
        Disks after;
    };
    const std::vector<Run> runs = {
        {"the same run",
         "../cd1.iso ../cd2.iso ../cd3.iso",
         1,
         {"talliver: ../cd1.iso: ISOIMAGE, 1 file, 1 directory; new disk",
          "talliver: ../cd2.iso: not taken: ../cd1.iso took the name ISOIMAGE in this run "
          "already; --name NAME or --name-from-file names it otherwise",
          "talliver: ../cd3.iso: not taken: ../cd1.iso took the name ISOIMAGE in this run "
          "already; --name NAME or --name-from-file names it otherwise"},
         {{"ISOIMAGE", {"DISC1.TXT"}}}},
        {"an earlier run",
         "../cd2.iso",
         0,
         {"talliver: ../cd2.iso: ISOIMAGE, 1 file, 1 directory; replaced ISOIMAGE taken " + date +
          ", 1 file: 1 added, 1 removed, 0 changed"},
         {{"ISOIMAGE", {"DISC2.TXT"}}}},
        {"--keep",
         "--keep ../cd3.iso",
         2,
         {"talliver: ../cd3.iso: not taken: the catalogue holds ISOIMAGE taken " + date +
              ", 1 file, and --keep replaces no disk",
          "talliver: nothing was changed"},
         {{"ISOIMAGE", {"DISC2.TXT"}}}},
        {"--name",
         "--name cd3 --keep ../cd3.iso",
         0,
         {"talliver: ../cd3.iso: CD3, 1 file, 1 directory; new disk"},
         {{"CD3", {"DISC3.TXT"}}, {"ISOIMAGE", {"DISC2.TXT"}}}},
        {"--name-from-file",
         "--name-from-file ../cd1.iso ../GAMES.IMG ../games.img",
         0,
         {"talliver: ../cd1.iso: CD1, 1 file, 1 directory; new disk",
          "talliver: ../GAMES.IMG: GAMES, 1 file, 1 directory; new disk",
          "talliver: ../games.img: GAMES-2, 1 file, 1 directory; new disk"},
         {{"CD1", {"DISC1.TXT"}},
          {"CD3", {"DISC3.TXT"}},
          {"GAMES", {"UPPER.TXT"}},
          {"GAMES-2", {"LOWER.TXT"}},
          {"ISOIMAGE", {"DISC2.TXT"}}}},
        {"unlabelled media of one file name, without --name-from-file",
         "../games.img ../GAMES.IMG",
         0,
         {"talliver: ../games.img: GAMES, 1 file, 1 directory; replaced GAMES taken " + date +
              ", 1 file: 1 added, 1 removed, 0 changed",
          "talliver: ../GAMES.IMG: GAMES-2, 1 file, 1 directory; replaced GAMES-2 taken " + date +
              ", 1 file: 1 added, 1 removed, 0 changed"},
         {{"CD1", {"DISC1.TXT"}},
          {"CD3", {"DISC3.TXT"}},
          {"GAMES", {"LOWER.TXT"}},
          {"GAMES-2", {"UPPER.TXT"}},
          {"ISOIMAGE", {"DISC2.TXT"}}}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const Outcome r = add(run.arguments);
        EXPECT_EQ(r.status, run.status) << r.errors;
        std::string says;
        for (const std::string& line : run.says) says += line + "\n";
        EXPECT_EQ(r.errors, says);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(catalogue(), run.after);
    }
}

TEST_F(AddChanges, ARetakeListsTheFilesAddedRemovedAndChanged) {
    const std::string disk = at("disk");
    ASSERT_EQ(folders.sh("mkdir -p disk/SUB && cd disk && echo a > KEEP.TXT && echo b > OLD.TXT && "
                         "echo c > RO.TXT && echo d > SUB/TOUCHED.TXT && echo e > SUB/SAME.TXT && "
                         "touch -d '2001-02-03 04:05:06' KEEP.TXT RO.TXT SUB/*",
                         ""),
              0);
    Outcome r = add("--description 'Work disk' --changes ../disk");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "talliver: ../disk: DISK, 5 files, 2 directories; new disk\n");
    EXPECT_EQ(r.out, "");

    ASSERT_EQ(folders.sh("cd disk && rm OLD.TXT && echo new > NEW.TXT && chmod a-w RO.TXT && "
                         "touch -d '2002-02-03 04:05:06' SUB/TOUCHED.TXT",
                         ""),
              0);
    r = add("--changes ../disk");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "talliver: ../disk: DISK, 5 files, 2 directories; replaced DISK taken " +
                            today() + ", 5 files: 1 added, 1 removed, 2 changed\n");
    EXPECT_EQ(r.out, "+ \\NEW.TXT\n"
                     "- \\OLD.TXT\n"
                     "~ \\RO.TXT\n"
                     "~ \\SUB\\TOUCHED.TXT\n");
    // The description typed at the first take stays.
    const std::vector<DiskEntry> dirs = stored_directories(at("work/INV/DISK-INV.TLV"));
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(trimmed(dirs[0].description), "Work disk");

    // Nothing changed since: the counts say so and nothing is listed; a new
    // description replaces the old one.
    r = add("--changes --description Other ../disk");
    EXPECT_EQ(r.errors, "talliver: ../disk: DISK, 5 files, 2 directories; replaced DISK taken " +
                            today() + ", 5 files: 0 added, 0 removed, 0 changed\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(trimmed(stored_directories(at("work/INV/DISK-INV.TLV"))[0].description), "Other");
}

// A kill -9 while the second medium is read: nothing of the run is saved,
// and the pair is the one the last save left, byte for byte.
TEST_F(AddChanges, ARunKilledBetweenMediaLeavesTheLastSave) {
    ASSERT_EQ(folders.sh("mkdir -p small big && echo x > small/ONE.TXT && cd big && "
                         "seq -w 1 60000 | sed 's/$/.TXT/' | xargs touch",
                         ""),
              0);
    ASSERT_EQ(add("../small").status, 0);
    const std::string disks = folders.read("work/INV/DISK-INV.TLV");
    const std::string files = folders.read("work/INV/FILE-INV.TLV");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string line = folders.shell_line("exec " + shell_quoted(TALLIVER_BINARY) +
                                                    " --add --inventory INV --name-from-file "
                                                    "../small ../big ../big ../big 2>../err.txt");
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first medium's line is out: the run is at the second one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (folders.read("err.txt").find("SMALL") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "the run ended before the kill: " << folders.read("err.txt");
    EXPECT_EQ(folders.read("work/INV/DISK-INV.TLV"), disks);
    EXPECT_EQ(folders.read("work/INV/FILE-INV.TLV"), files);
    EXPECT_FALSE(fs::exists(at("work/INV/SAVE-INV.TLV")));
    // The catalogue loads and holds SMALL: nothing to take.
    EXPECT_EQ(add("--keep ../small").status, 2);
}

// The full-screen program over a changer of two CD images labelled ISOIMAGE
// and two unlabelled floppies GAMES.IMG and games.img: the second CD is
// offered its file's name, the box saying why; games.img is offered GAMES-2;
// typing GAMES there says on row 23 which disk it would replace, and ESC
// still abandons it.
TEST_F(AddChanges, TheChangerAndTheNameBoxSayWhatANameWouldReplace) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(folders.sh("true; for n in 1 2; do mkdir -p cd$n && echo $n > cd$n/DISC$n.TXT && "
                         "genisoimage -quiet -V ISOIMAGE -o cd$n.iso cd$n || exit 1; done && "
                         "mkfs.fat -C GAMES.IMG 360 && mkfs.fat -C games.img 360 && "
                         "echo u > UPPER.TXT && mcopy -i GAMES.IMG UPPER.TXT ::/ && "
                         "echo l > LOWER.TXT && mcopy -i games.img LOWER.TXT ::/ && "
                         "printf 'cd1.iso\\ncd2.iso\\nGAMES.IMG\\ngames.img\\n' > shelf.txt",
                         ""),
              0);
    TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:\\INV", "N", "N"},
                     folders.options({{"TALLIVER_DRIVE_A", "@" + at("shelf.txt")}}));
    ASSERT_TRUE(start_new_files(tmux));
    const auto row = [&](int r) {
        const std::string screen = tmux.capture();
        std::size_t at_row = 0;
        for (int i = 0; i < r && at_row != std::string::npos; ++i)
            at_row = screen.find('\n', at_row) + 1;
        return screen.substr(at_row, screen.find('\n', at_row) - at_row);
    };
    const auto next_disk = [&] {
        tmux.send_key("y");
        return shows(tmux, "Place the disk to be inventoried");
    };
    tmux.send_key("6");
    ASSERT_TRUE(shows(tmux, "Place the disk to be inventoried"));
    tmux.send_key("Enter");  // cd1.iso: its label, then the description
    ASSERT_TRUE(describe_disk(tmux, "First CD"));
    ASSERT_TRUE(next_disk());

    tmux.send_key("Enter");  // cd2.iso: the label is taken
    ASSERT_TRUE(shows(tmux, "Label ISOIMAGE taken this sitting"));
    EXPECT_NE(row(13).find("CD2________"), std::string::npos) << tmux.capture();
    tmux.send_key("Enter");
    ASSERT_TRUE(describe_disk(tmux, ""));
    EXPECT_NE(row(9).find("New disk"), std::string::npos) << tmux.capture();
    ASSERT_TRUE(next_disk());

    tmux.send_key("Enter");  // GAMES.IMG: no label, its file's name
    ASSERT_TRUE(shows(tmux, "No disk volume label (name) found"));
    EXPECT_NE(row(13).find("GAMES______"), std::string::npos) << tmux.capture();
    tmux.send_key("Enter");
    ASSERT_TRUE(describe_disk(tmux, ""));
    ASSERT_TRUE(next_disk());

    tmux.send_key("Enter");  // games.img: told apart
    ASSERT_TRUE(shows(tmux, "No disk volume label (name) found"));
    EXPECT_NE(row(13).find("GAMES-2____"), std::string::npos) << tmux.capture();
    tmux.send_text("GAMES");
    ASSERT_TRUE(shows(tmux, "Replaces GAMES taken " + today() + ", 1 file"));
    EXPECT_EQ(row(23).find("Replaces GAMES"), 2u) << tmux.capture();
    tmux.send_key("Escape");  // the last medium: the changer is empty then
    ASSERT_TRUE(shows(tmux, "Drive empty: all 4 taken"));
    EXPECT_EQ(tmux.capture().find("Replaces"), std::string::npos) << tmux.capture();
    tmux.send_key("Enter");
    ASSERT_TRUE(tmux.wait_for_text_gone("Drive empty", 10s)) << tmux.capture();
    ASSERT_TRUE(quit_and_save(tmux));

    EXPECT_EQ(catalogue(),
              (std::map<std::string, std::vector<std::string>>{
                  {"CD2", {"DISC2.TXT"}}, {"GAMES", {"UPPER.TXT"}}, {"ISOIMAGE", {"DISC1.TXT"}}}));
}

}  // namespace
}  // namespace talliver::test
