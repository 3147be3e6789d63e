// Reads a whole FAT disk image through the program, mapped as drive A:, and
// prints how long it took. Driven by image_scan_bench.sh, which builds the
// image and sets the time beside that of mdir over the same image.
//
//   image_scan_bench IMAGE walk [runs]   breadth-first directory search only
//   image_scan_bench IMAGE scan [runs]   the disk scan into a catalogue
//
// Each run maps the drive afresh, so the image is opened and its FAT read
// every time, as when a disk is inserted. Prints the best run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "bench/answering_console.h"
#include "console/dos_services.h"
#include "console/screen.h"
#include "inventory/disk_scan.h"
#include "platform/host_testing.h"
#include "store/catalogue.h"

namespace {

using namespace talliver;
using Clock = std::chrono::steady_clock;

using bench::EnterConsole;

struct Counts {
    long files = 0;
    long directories = 0;
};

// The directory search as the scan makes it: every entry, hidden and system
// included, subdirectories queued behind the current level.
bool walk(Counts& counts) {
    constexpr unsigned MASK = dos::ATTR_HIDDEN | dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY;
    dos::DiskSpace space;
    if (dos::get_disk_space(1, space) != 0) return false;
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        const std::string dir = std::move(pending.front());
        pending.pop_front();
        ++counts.directories;
        dos::FindData found;
        int e = dos::find_first("A:\\" + dir + (dir.empty() ? "" : "\\") + "*.*", MASK, found);
        for (; e == 0; e = dos::find_next(found)) {
            if (found.attribute & dos::ATTR_DIRECTORY) {
                if (std::strcmp(found.name, ".") != 0 && std::strcmp(found.name, "..") != 0)
                    pending.push_back(dir.empty() ? found.name : dir + "\\" + found.name);
            } else {
                ++counts.files;
            }
        }
        if (e != dos::ERR_NO_MORE_FILES) return false;
    }
    return true;
}

bool scan(Counts& counts, const std::string& work_dir) {
    Inventory inventory;
    FileEntry work{};
    char scan_spec[64] = "A:\\*.*";
    if (scan_disk(inventory, scan_spec, work, run_paths_in(work_dir), 'N', "12/20/26") !=
        Flow::go_on)
        return false;
    counts.files = static_cast<long>(inventory.file_entries());
    counts.directories = static_cast<long>(inventory.disk_entries());
    return counts.directories > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[2], "walk") != 0 && std::strcmp(argv[2], "scan") != 0)) {
        std::fprintf(stderr, "usage: %s IMAGE walk|scan [runs]\n", argv[0]);
        return 2;
    }
    const std::string image = argv[1];
    const bool scanning = std::strcmp(argv[2], "scan") == 0;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    EnterConsole console;
    attach_console(&console);
    // The catalogue's own files are never written by a scan; C: only has to exist.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path();
    dos::map_drive('C', scratch.string());
    dos::set_memory_budget(std::uint64_t{1} << 34);

    double best = 1e9;
    Counts counts;
    for (int run = 0; run < runs; ++run) {
        dos::unmap_drive('A');
        dos::map_drive('A', image);
        counts = {};
        const auto start = Clock::now();
        const bool ok = scanning ? scan(counts, "C:") : walk(counts);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s of %s failed\n", argv[2], image.c_str());
            return 1;
        }
        best = std::min(best, seconds);
    }
    std::printf("%s: %ld files in %ld directories, best of %d runs %.3f s\n", argv[2], counts.files,
                counts.directories, runs, best);
    return 0;
}
