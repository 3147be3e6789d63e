// What knowing the changes of a re-take costs, against the re-take itself,
// in one run: a disk of 100,000 files (a host tree as drive A:) is taken,
// then about 2% of its files are changed, removed or added, and the disk is
// taken again, in turns
//   without the comparison: the walk into the catalogue (what --add does)
//   with it: the same walk, the catalogue sink handing the old and the new
//   records to DiskComparison, which lists every change
// and the comparison alone (the old disk copied, every record of the new
// take looked up, the changes sorted) replayed from the catalogue. The aim:
// the comparison at most 0.10 of the re-take.
//
// Usage: disk_changes_bench [TREE] [--runs N]
// Without TREE a tree of 100,000 files in 2,000 directories is made under
// $TMPDIR (or /tmp) and kept for the next run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/counting_walk.h"
#include "changes/disk_changes.h"
#include "console/dos_services.h"
#include "inventory/disk_walk.h"
#include "store/beyond_records.h"
#include "store/catalogue.h"
#include "store/catalogue_sink.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int FILES = 100000;
constexpr int DIRECTORIES = 2000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of the runs: on a busy machine the least disturbed one.
double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void make_file(const fs::path& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror("ftruncate");
    ::close(fd);
}

fs::path directory_of(const fs::path& tree, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "D%03d", n % 100);
    fs::path dir = tree / name;
    if (n >= 100) {
        std::snprintf(name, sizeof name, "S%04d", n);
        dir /= name;
    }
    return dir;
}

fs::path file_of(const fs::path& tree, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "F%06d.DAT", n);
    return directory_of(tree, n % DIRECTORIES) / name;
}

// 100,000 files, 50 to a directory, two levels deep.
void make_tree(const fs::path& tree) {
    // The mark stands beside the tree: inside it, it would be one more file.
    const fs::path done = tree.string() + ".done";
    if (fs::exists(done)) return;
    fs::remove_all(tree);
    for (int d = 0; d < DIRECTORIES; ++d) fs::create_directories(directory_of(tree, d));
    for (int f = 0; f < FILES; ++f) make_file(file_of(tree, f), static_cast<std::size_t>(f % 977));
    make_file(done, 0);
}

// About 2% of the disk: 1,000 files grown by a byte, 500 removed, 500 new;
// undone by restore, so that every run compares the same two takes.
void change_tree(const fs::path& tree) {
    for (int f = 0; f < 1000; ++f)
        make_file(file_of(tree, f * 97 % FILES),
                  static_cast<std::size_t>(f * 97 % FILES % 977 + 1));
    for (int f = 0; f < 500; ++f) fs::remove(file_of(tree, f * 193 % FILES + 1));
    for (int f = 0; f < 500; ++f) make_file(file_of(tree, FILES + f), 10);
}

void restore_tree(const fs::path& tree) {
    for (int f = 0; f < 1000; ++f)
        make_file(file_of(tree, f * 97 % FILES), static_cast<std::size_t>(f * 97 % FILES % 977));
    for (int f = 0; f < 500; ++f) {
        const int n = f * 193 % FILES + 1;
        make_file(file_of(tree, n), static_cast<std::size_t>(n % 977));
    }
    for (int f = 0; f < 500; ++f) fs::remove(file_of(tree, FILES + f));
}

talliver::DiskFacts facts_of_disk() {
    talliver::DiskFacts facts{};
    std::snprintf(facts.disk_name, sizeof facts.disk_name, "%-11s", "BENCH");
    std::strcpy(facts.date_taken, "01/02/27");
    return facts;
}

// One take of drive A: into the catalogue; with a comparison when given.
double take(talliver::Inventory& inventory, talliver::DiskComparison* comparison) {
    talliver::DiskFacts facts = facts_of_disk();
    talliver::FileEntry work{};
    talliver::bench::QuietProgress quiet;
    const Clock::time_point start = Clock::now();
    talliver::CatalogueSink sink(inventory, comparison);
    talliver::walk_disk("A:\\*.*", facts, work, sink, quiet);
    if (comparison) comparison->finish();
    return seconds_since(start);
}

// The comparison alone: old is the catalogue before the re-take, retaken
// after it; the new take's records are handed over as the sink hands them.
double compare_alone(const talliver::Inventory& old, const talliver::Inventory& retaken,
                     talliver::ChangeCounts& counts) {
    const Clock::time_point start = Clock::now();
    talliver::DiskComparison comparison(/*list_changes=*/true);
    comparison.take_old(old, "BENCH      ");
    for (const talliver::DiskEntry* d = retaken.first_disk; d; d = d->next) {
        comparison.directory(talliver::whole_path(retaken, *d));
        for (const talliver::FileEntry* f = d->files; f; f = f->next)
            comparison.file(*f, talliver::whole_size(retaken, *f));
    }
    comparison.finish();
    counts = comparison.counts();
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path tree;
    int runs = 11;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            tree = argv[i];
    }
    if (tree.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        tree = fs::path(tmp && *tmp ? tmp : "/tmp") / "talliver-changes-bench";
        std::printf("making %s (kept for the next run)\n", tree.c_str());
        std::fflush(stdout);
        make_tree(tree);
    }
    setenv("TALLIVER_DRIVE_A", tree.c_str(), 1);
    if (!std::getenv("TALLIVER_MEMORY")) setenv("TALLIVER_MEMORY", "8G", 1);

    std::vector<double> plain_times, compared_times, alone_times;
    talliver::ChangeCounts counts;
    std::size_t files = 0;
    for (int run = 0; run < runs + 1; ++run) {  // the first run warms the tree
        talliver::Inventory before, plain, compared;
        take(before, nullptr);
        take(plain, nullptr);
        take(compared, nullptr);
        change_tree(tree);
        // In turns, so that neither always finds the tree freshly changed.
        talliver::DiskComparison comparison(/*list_changes=*/true);
        double plain_s = 0;
        double compared_s = 0;
        if (run % 2 == 0) {
            plain_s = take(plain, nullptr);
            compared_s = take(compared, &comparison);
        } else {
            compared_s = take(compared, &comparison);
            plain_s = take(plain, nullptr);
        }
        const double alone_s = compare_alone(before, plain, counts);
        restore_tree(tree);
        files = plain.file_entries();
        if (run == 0) continue;
        plain_times.push_back(plain_s);
        compared_times.push_back(compared_s);
        alone_times.push_back(alone_s);
    }
    const double plain_s = best(plain_times);
    const double compared_s = best(compared_times);
    const double alone_s = best(alone_times);
    std::printf("tree: %s, %zu files in the re-take (%ld added, %ld removed, %ld changed)\n",
                tree.c_str(), files, counts.added, counts.removed, counts.changed);
    std::printf("best of %d warm runs\n", runs);
    std::printf("  re-take without the comparison  %8.3f s\n", plain_s);
    std::printf("  re-take with the comparison     %8.3f s\n", compared_s);
    std::printf("  the comparison alone            %8.3f s\n", alone_s);
    std::printf("  (with - without) / without      %8.3f  (aim: at most 0.10)\n",
                (compared_s - plain_s) / plain_s);
    std::printf("  comparison alone / re-take      %8.3f  (aim: at most 0.10)\n",
                alone_s / plain_s);
    return 0;
}
