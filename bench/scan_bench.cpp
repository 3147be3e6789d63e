// Taking a disk against two references on the same warm tree, in one run:
//   find TREE -printf '%y %s %T@ %p\n' >/dev/null
//   a minimal single-threaded readdir + fstatat walk, breadth first
//   the disk walk into a sink that only counts (no catalogue, no screen)
//   scan_disk through the DOS services, the screen model updated for every
//   file, with a console that shows nothing
// and the catalogue's bytes per file.
//
// Usage: scan_bench TREE [--runs N] [--scan-only]
// Build a tree with shared/tools/make-tree, for example
//   make-tree /tmp/tree-1m --files 1000000 --seed 1

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bench/counting_walk.h"
#include "console/dos_services.h"
#include "console/keys.h"
#include "console/screen.h"
#include "inventory/disk_scan.h"
#include "inventory/disk_walk.h"
#include "store/catalogue.h"
#include "store/scan_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'')
            out += "'\\''";
        else
            out += ch;
    }
    return out + "'";
}

double time_find(const std::string& tree) {
    std::string command =
        "find " + shell_quote(tree) + " -printf '%y %s %T@ %p\\n' >/dev/null 2>&1";
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double taken = seconds_since(start);
    if (status != 0) std::fprintf(stderr, "find exited with status %d\n", status);
    return taken;
}

struct WalkCount {
    long entries = 0;
    long directories = 0;
};

// What any program must do at least: read every directory and stat every entry.
double time_walk(const std::string& tree, WalkCount& count) {
    auto start = Clock::now();
    std::deque<std::string> pending{tree};
    count = {};
    while (!pending.empty()) {
        std::string path = std::move(pending.front());
        pending.pop_front();
        DIR* dir = opendir(path.c_str());
        if (!dir) continue;
        ++count.directories;
        int fd = dirfd(dir);
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' &&
                (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
                continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++count.entries;
            if (S_ISDIR(st.st_mode)) pending.push_back(path + '/' + e->d_name);
        }
        closedir(dir);
    }
    return seconds_since(start);
}

// The directory search alone, breadth first as the scan reads: what the DOS
// services cost without the catalogue and the screen.
double time_dos_search(long& entries) {
    auto start = Clock::now();
    std::deque<std::string> pending{""};
    entries = 0;
    while (!pending.empty()) {
        std::string relative = std::move(pending.front());
        pending.pop_front();
        std::string pattern = "A:\\" + relative + (relative.empty() ? "*.*" : "\\*.*");
        talliver::dos::FindData found;
        for (int rc = talliver::dos::find_first(pattern, 0x37, found); rc == 0;
             rc = talliver::dos::find_next(found)) {
            if (found.name[0] == '.') continue;
            ++entries;
            if (found.attribute == 0x10)
                pending.push_back(relative.empty() ? std::string(found.name)
                                                   : relative + "\\" + found.name);
        }
    }
    return seconds_since(start);
}

// Counts what the walk hands over and shows nothing: the walk's own cost
// (the search, the name forms, the breadth-first queue) without the
// catalogue and the screen.
using talliver::bench::CountingSink;

double time_walk_only(CountingSink& counted) {
    talliver::DiskFacts facts{};
    talliver::FileEntry work{};
    counted = {};
    auto start = Clock::now();
    talliver::walk_disk("A:\\*.*", facts, work, counted, counted);
    return seconds_since(start);
}

// Answers the naming dialogue (a name, ENTER, and ENTER for the description)
// and shows nothing, so the scan runs with its screen-model work only.
class BenchConsole final : public talliver::Console {
public:
    void present(const talliver::ScreenModel&) override { ++presents; }
    int wait_key(const talliver::ScreenModel&) override {
        static const int keys[] = {
            'B', 'E', 'N', 'C', 'H', talliver::KEY_ENTER_CODE, talliver::KEY_ENTER_CODE};
        if (next < sizeof keys / sizeof keys[0]) return keys[next++];
        return talliver::KEY_ENTER_CODE;
    }
    bool key_ready(const talliver::ScreenModel&) override { return false; }
    void bell() override {}
    void rewind() { next = 0; }
    long presents = 0;

private:
    std::size_t next = 0;
};

long max_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct ScanResult {
    double seconds = 0;
    std::size_t files = 0;
    std::size_t directories = 0;
    std::size_t bytes_held = 0;
    long rss_growth_kib = 0;
    std::size_t heap_in_use = 0;  // allocated bytes when the scan ends, catalogue included
};

ScanResult time_scan(BenchConsole& console) {
    ScanResult result;
    talliver::Inventory inventory;
    talliver::FileEntry work{};
    char scan_spec[64] = "A:\\*.*";
    console.rewind();
    long rss_before = max_rss_kib();
    auto start = Clock::now();
    talliver::scan_disk(inventory, scan_spec, work, talliver::run_paths_in("C:"), 'N', "12/20/26");
    talliver::screen_show();
    result.seconds = seconds_since(start);
    result.rss_growth_kib = max_rss_kib() - rss_before;
    const struct mallinfo2 heap = mallinfo2();
    result.heap_in_use = heap.uordblks + heap.hblkhd;
    result.files = inventory.file_entries();
    result.directories = inventory.disk_entries();
    result.bytes_held = inventory.bytes_held();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE [--runs N]\n", argv[0]);
        return 2;
    }
    std::string tree = argv[1];
    int runs = 3;
    bool scan_only = false;  // for profiling the scan alone
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--scan-only") == 0) scan_only = true;
    }
    setenv("TALLIVER_DRIVE_A", tree.c_str(), 1);
    if (!std::getenv("TALLIVER_MEMORY")) setenv("TALLIVER_MEMORY", "8G", 1);

    BenchConsole console;
    talliver::attach_console(&console);

    if (scan_only) {
        ScanResult result = time_scan(console);
        std::printf("scan_disk %.3f s (%zu files, %zu directories)\n", result.seconds, result.files,
                    result.directories);
        std::printf("  peak RSS growth %.1f, heap in use at the end %.1f bytes per file\n",
                    result.rss_growth_kib * 1024.0 / static_cast<double>(result.files),
                    static_cast<double>(result.heap_in_use) / static_cast<double>(result.files));
        return 0;
    }

    // One pass of each first, so that every measured pass finds the tree warm.
    WalkCount count;
    time_find(tree);
    time_walk(tree, count);
    ScanResult first_scan = time_scan(console);

    long dos_entries = 0;
    time_dos_search(dos_entries);
    CountingSink counted;
    std::vector<double> find_times, walk_times, search_times, counted_times, scan_times;
    ScanResult last_scan;
    for (int run = 0; run < runs; ++run) {
        find_times.push_back(time_find(tree));
        walk_times.push_back(time_walk(tree, count));
        search_times.push_back(time_dos_search(dos_entries));
        counted_times.push_back(time_walk_only(counted));
        last_scan = time_scan(console);
        scan_times.push_back(last_scan.seconds);
    }
    double find_s = median(find_times), walk_s = median(walk_times), scan_s = median(scan_times);
    double search_s = median(search_times), counted_s = median(counted_times);

    std::printf("tree: %s (%ld entries below the root in %ld directories)\n", tree.c_str(),
                count.entries, count.directories);
    std::printf("median of %d warm runs\n", runs);
    std::printf("  find -printf           %8.3f s\n", find_s);
    std::printf("  readdir+fstatat walk   %8.3f s\n", walk_s);
    std::printf("  DOS search only        %8.3f s  (%ld entries; no catalogue, no screen)\n",
                search_s, dos_entries);
    std::printf("  walk into a counter    %8.3f s  (%ld files, %ld directories)\n", counted_s,
                counted.files, counted.directories);
    std::printf("  scan_disk              %8.3f s  (%zu files, %zu directories, %ld presents)\n",
                scan_s, last_scan.files, last_scan.directories, console.presents);
    std::printf("  scan / find            %8.3f\n", scan_s / find_s);
    std::printf("  scan / walk            %8.3f\n", scan_s / walk_s);
    std::printf("  DOS search / find      %8.3f\n", search_s / find_s);
    if (last_scan.files > 0) {
        std::printf("  catalogue              %8.1f bytes per file (records)\n",
                    static_cast<double>(last_scan.bytes_held) /
                        static_cast<double>(last_scan.files));
        std::printf("  peak RSS growth        %8.1f bytes per file (first scan)\n",
                    first_scan.rss_growth_kib * 1024.0 / static_cast<double>(first_scan.files));
    }
    return 0;
}
