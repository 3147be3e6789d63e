#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "inventory/disk_walk.h"
#include "platform/host_testing.h"
#include "tests/support/host_drive.h"

namespace talliver {
namespace {

// Writes down every call of the walk, from both sides, as one line each; it
// can refuse the nth checkpoint or the nth file.
class Recorder final : public ScanSink, public ScanProgress {
public:
    std::vector<std::string> events;
    // Compared with a counter that is raised before the comparison, so the count starts at 1 and 0
    // can never match.
    int refuse_checkpoint = 0;  // 1: the first; 0: none
    int refuse_file = 0;

    bool disk_begins(const char* disk_name) override {
        events.push_back(std::string("disk begins ") + disk_name);
        return true;
    }
    bool directory_begins(std::string_view relative, const DiskFacts& facts,
                          const DirectoryWhole&) override {
        events.push_back("directory begins " + std::string(relative) + " (" + facts.disk_name +
                         ", " + facts.date_taken + ", " + facts.description + ")");
        if (facts.free_space == 0) events.push_back("no free space");
        return true;
    }
    bool file(FileEntry& work, const FileWhole&) override {
        events.push_back(std::string("file ") + work.file_name);
        return ++files != refuse_file;
    }
    void directory_ends() override { events.push_back("directory ends"); }

    bool checkpoint() override {
        // Written down before the answer is worked out, so a refused checkpoint still shows as an
        // event.
        events.push_back("checkpoint");
        return ++checkpoints != refuse_checkpoint;
    }
    void searching(std::string_view pattern) override {
        events.push_back("searching " + std::string(pattern));
    }
    void search_failed(int error) override {
        events.push_back("search failed " + std::to_string(error));
    }
    // Fills in the caller's facts in place; the text must then turn up in every later "directory
    // begins" line.
    void describe(DiskFacts& facts) override {
        events.push_back("describe");
        std::strcpy(facts.description, "DESCRIBED");
    }
    void file_found(const FileEntry& work) override {
        events.push_back(std::string("found ") + work.file_name);
    }
    void directory_read(std::string_view relative) override {
        events.push_back("read " + std::string(relative));
    }
    void out_of_room() override { events.push_back("out of room"); }

private:
    int checkpoints = 0;
    int files = 0;
};

class DiskWalk : public ::testing::Test {
protected:
    // Z.TXT is made before M.TXT, yet the walk is expected to give M first. A holds no file of its
    // own, only B, which covers a directory that begins and ends with nothing between.
    void SetUp() override {
        drive.make_file("ROOT.TXT", 5);
        drive.make_file("D/Z.TXT");
        drive.make_file("D/M.TXT");
        drive.make_file("A/B/DEEP.DAT", 7);
    }
    // The facts start afresh on each call, with the description empty until describe() sets it.
    ScanEnd walk(Recorder& recorder) {
        DiskFacts facts{};
        std::strcpy(facts.disk_name, "WALK       ");
        std::strcpy(facts.date_taken, "12/20/26");
        FileEntry work{};
        return walk_disk("A:\\*.*", facts, work, recorder, recorder);
    }

    test::HostDrive drive{'A', test::Criticals::shown};
};

// The root first, then each level of subdirectories in the order the search
// gave them; a checkpoint before each search and after the root's files.
TEST_F(DiskWalk, HandsOverASmallTreeBreadthFirst) {
    Recorder recorder;
    ASSERT_EQ(walk(recorder), ScanEnd::taken);
    const std::string facts = " (WALK       , 12/20/26, DESCRIBED)";
    // The root's relative path is empty, hence the two spaces in its "directory begins" line and
    // the bare "read ". The two checkpoints in a row are the one after the root's files and the
    // one before A is searched.
    const std::vector<std::string> want = {
        "searching A:\\*.*",
        "checkpoint",
        "disk begins WALK       ",
        "describe",
        "directory begins " + facts,
        "found ROOT    .TXT",
        "file ROOT    .TXT",
        "directory ends",
        "read ",
        "checkpoint",
        "checkpoint",
        "searching A:\\A\\*.*",
        "directory begins A" + facts,
        "directory ends",
        "read A",
        "checkpoint",
        "searching A:\\D\\*.*",
        "directory begins D" + facts,
        "found M       .TXT",
        "file M       .TXT",
        "found Z       .TXT",
        "file Z       .TXT",
        "directory ends",
        "read D",
        "checkpoint",
        "searching A:\\A\\B\\*.*",
        "directory begins A\\B" + facts,
        "found DEEP    .DAT",
        "file DEEP    .DAT",
        "directory ends",
        "read A\\B",
    };
    EXPECT_EQ(recorder.events, want);
}

// A refused checkpoint or a full sink ends the walk at that call: nothing is
// read or handed over after it, and a directory cut short does not end.
TEST_F(DiskWalk, StopsAtOnceWhenACheckpointOrTheSinkSaysSo) {
    struct Case {
        const char* name;
        int refuse_checkpoint;
        int refuse_file;
        std::vector<std::string> last;
    };
    // Checkpoints count across the whole walk: 1 before the root, 2 after its files, 3 before A, 4
    // before D, so refusing the fourth leaves "read A" just ahead of it. Files count likewise:
    // ROOT.TXT is 1 and M.TXT is 2.
    const Case cases[] = {
        {"before the root", 1, 0, {"searching A:\\*.*", "checkpoint"}},
        {"after the root's files", 2, 0, {"read ", "checkpoint"}},
        {"before a subdirectory", 4, 0, {"read A", "checkpoint"}},
        {"the sink full in a directory", 0, 2, {"file M       .TXT", "out of room"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.refuse_checkpoint = c.refuse_checkpoint;
        recorder.refuse_file = c.refuse_file;
        EXPECT_EQ(walk(recorder), ScanEnd::stopped);
        // Must stop the test when it fails, since the tail taken below would otherwise start
        // before the first event.
        ASSERT_GE(recorder.events.size(), c.last.size());
        EXPECT_EQ(
            std::vector<std::string>(recorder.events.end() - c.last.size(), recorder.events.end()),
            c.last);
    }
}

TEST_F(DiskWalk, AnUnreadableRootHandsOverNothing) {
    dos::unmap_drive('A');
    Recorder recorder;
    EXPECT_EQ(walk(recorder), ScanEnd::unreadable);
    // The checkpoint still comes before the failure is reported, but neither "disk begins" nor
    // "describe" follows.
    const std::vector<std::string> want = {
        "searching A:\\*.*",
        "checkpoint",
        "search failed " + std::to_string(dos::ERR_CRITICAL),
    };
    EXPECT_EQ(recorder.events, want);
}

}  // namespace
}  // namespace talliver
