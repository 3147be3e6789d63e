// Finding a file in a catalogue of 1,000,000 files in 20,000 directories
// over 1,000 disks, each figure printed against its peer in one run:
//
//   1. talliver --find of a rare piece of a name, a cold process each time,
//      against grep -F -i of it over the export file of the same catalogue
//      (aim: at most 0.1 of grep's time, and at most 30 ms);
//   2. the refresh of the find screen after a key, the search of the loaded
//      catalogue for the text typed so far (aim: at most 16 ms, one frame),
//      for a rare piece and for a letter that half the names hold;
//   3. the search index's bytes per file (aim: at most 30);
//   4. the save of the catalogue with its index against the same save
//      without it (aim: at most 0.3 s slower).
//
//   find_bench [TALLIVER] [files]
//
// Times are the best of RUNS (default 5) interleaved runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/answering_console.h"
#include "console/screen.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "find/find_index.h"
#include "find/find_index_testing.h"
#include "find/find_screen.h"
#include "store/inventory_commit.h"
#include "store/inventory_records.h"

extern char** environ;

namespace {

using namespace talliver;
using Clock = std::chrono::steady_clock;

constexpr long DISKS = 1000;
constexpr long DIRECTORIES_PER_DISK = 20;
// The piece only a few files hold.
constexpr const char* RARE = "zqxw";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 8.3 names made of syllables, as a shelf of disks holds them; every
// 100,000th holds the rare piece.
std::string file_name_of(long n) {
    static const char* const SYLLABLES[] = {"RE",  "AD",  "ME", "DO", "OM", "GA", "MES", "WIN",
                                            "SYS", "DAT", "LO", "GO", "TX", "PR", "IN",  "ST"};
    static const char* const EXTENSIONS[] = {"TXT", "EXE", "COM", "DOC", "DAT", "BAT",
                                             "SYS", "WK1", "DBF", "BAS", "C  ", "   "};
    std::string base;
    if (n % 100000 == 7) {
        base = "AZQXW" + std::to_string(n % 1000);
    } else {
        long k = n * 2654435761L;
        while (base.size() < 6) {
            base += SYLLABLES[(k >> 3) & 15];
            k /= 7;
        }
        base = base.substr(0, 6) + std::to_string(n % 100);
    }
    base.resize(8, ' ');
    return base.substr(0, 8) + "." + EXTENSIONS[n % 12];
}

void write_pair(const std::filesystem::path& dir, long files) {
    std::ofstream disk_out(dir / "DISK-INV.TLV", std::ios::binary);
    std::ofstream file_out(dir / "FILE-INV.TLV", std::ios::binary);
    DiskInvRecord disk_record{};
    FileInvRecord file_record{};
    const long directories = DISKS * DIRECTORIES_PER_DISK;
    long written = 0;
    for (long d = 0; d < directories; ++d) {
        DiskEntry entry{};
        entry.number = static_cast<std::uint16_t>(d % 65535 + 1);
        std::snprintf(entry.disk_name, sizeof entry.disk_name, "SHELF%04ld  ",
                      d / DIRECTORIES_PER_DISK);
        if (d % DIRECTORIES_PER_DISK == 0)
            std::strcpy(entry.subdir, " ");
        else
            std::snprintf(entry.subdir, sizeof entry.subdir, "DIR%02ld\\SUB",
                          d % DIRECTORIES_PER_DISK);
        std::strcpy(entry.date_taken, "12/20/26");
        std::strcpy(entry.description, "benchmark disk                ");
        const long here = files / directories + (d < files % directories ? 1 : 0);
        entry.file_count = static_cast<std::int16_t>(here);
        encode_disk_record(entry, disk_record);
        disk_out.write(reinterpret_cast<const char*>(&disk_record), sizeof disk_record);
        std::vector<std::string> names;
        for (long f = 0; f < here; ++f) names.push_back(file_name_of(written + f));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            FileEntry file{};
            file.number = entry.number;
            std::snprintf(file.file_name, sizeof file.file_name, "%s", name.c_str());
            file.size = static_cast<std::int32_t>(written * 37 % 2000000);
            std::strcpy(file.date, " 3/05/89");
            std::strcpy(file.time, "12:00a");
            file.attribute = 0x20;
            encode_file_record(file, file_record);
            file_out.write(reinterpret_cast<const char*>(&file_record), sizeof file_record);
            ++written;
        }
    }
}

// The wall time of one run of a program, its output to /dev/null.
double run_once(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return 1e9;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = seconds_since(start);
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

std::size_t lines_in(const std::string& path) {
    std::ifstream in(path);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

void row(const char* what, double ours, double peer, double aim, const char* unit = "s") {
    const double r = ours / peer;
    std::printf("  %-50s %9.4f %s  peer %9.4f %s  ratio %6.3f (aim <= %g) %s\n", what, ours, unit,
                peer, unit, r, aim, r <= aim ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string talliver =
        argc > 1 ? argv[1]
                 : (std::filesystem::path(self).parent_path().parent_path() / "talliver").string();
    const long files = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int runs = std::getenv("RUNS") ? std::atoi(std::getenv("RUNS")) : 5;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("talliver-find-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TALLIVER_DRIVE_C", dir.c_str(), 1);
    write_pair(dir, files);

    bench::YesConsole console;
    attach_console(&console);
    Inventory inventory;
    int menu_choice = 0;
    if (load_inventory(inventory, "C:\\FILE-INV.TLV", "C:\\DISK-INV.TLV", menu_choice) !=
            Flow::go_on ||
        inventory.file_entries() != static_cast<std::size_t>(files)) {
        std::fprintf(stderr, "find_bench: the load failed\n");
        return 1;
    }
    std::printf("find_bench: %ld files, %ld directories, %ld disks\n", files,
                DISKS * DIRECTORIES_PER_DISK, DISKS);

    // 4. The save with its index against the same save without it, taken in
    // turn: the extra time is what the index costs a save, whether it is
    // built beside the pair's writing or after it.
    double save_best = 1e9;
    double plain_best = 1e9;
    for (int i = 0; i < runs; ++i) {
        for (bool with_index : {false, true}) {
            leave_out_find_index(!with_index);
            // A run saves once; a save after it would find the pair it
            // loaded replaced and keep the catalogue aside instead.
            release_catalogue();
            const auto start = Clock::now();
            const Flow saved = save_inventory(inventory, "C:\\FILE-INV.TLV", 1, "C:\\DISK-INV.TLV");
            const double took = seconds_since(start);
            leave_out_find_index(false);
            if (saved != Flow::go_on) {
                std::fprintf(stderr, "find_bench: the save failed\n");
                return 1;
            }
            double& best = with_index ? save_best : plain_best;
            best = std::min(best, took);
        }
    }
    const double index_bytes =
        static_cast<double>(std::filesystem::file_size(dir / "FIND-INV.TLV"));

    // 2. The refresh of the find screen: the search of the loaded catalogue
    // for each text a user types on the way to the rare piece, and back.
    CatalogueFinder finder(inventory);
    double refresh_worst = 0;
    const std::string rare(RARE);
    for (std::size_t n = 1; n <= rare.size(); ++n) {
        double best = 1e9;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            finder.find(rare.substr(0, n));
            best = std::min(best, seconds_since(start));
        }
        refresh_worst = std::max(refresh_worst, best);
    }
    // Texts that answer with much of the catalogue, typed a key at a time:
    // a letter that half the names hold, a path and a pattern.
    double letter_worst = 0;
    double broad_worst = 0;
    for (const char* typed : {"e", "\\DIR05\\", "*.TXT"}) {
        const std::string whole(typed);
        for (std::size_t n = 1; n <= whole.size(); ++n) {
            const std::string text = whole.substr(0, n);
            double best = 1e9;
            std::size_t hits = 0;
            for (int i = 0; i < runs; ++i) {
                const auto start = Clock::now();
                hits = finder.find(text).size();
                best = std::min(best, seconds_since(start));
            }
            if (whole == "e") letter_worst = best;
            broad_worst = std::max(broad_worst, best);
            std::printf("  find screen refresh for \"%s\": %zu hits in %.4f s\n", text.c_str(),
                        hits, best);
        }
    }
    attach_console(nullptr);

    // 1. --find from a cold process against grep -F -i over the export.
    const std::string inv = dir.string();
    const std::string export_file = (dir / "export.txt").string();
    const std::string found = (dir / "found.txt").string();
    run_once({talliver, "--export", "--inventory", inv}, export_file);
    double find_best = 1e9;
    double grep_best = 1e9;
    for (int i = 0; i < runs; ++i) {
        find_best =
            std::min(find_best, run_once({talliver, "--find", RARE, "--inventory", inv}, found));
        grep_best = std::min(grep_best, run_once({"grep", "-F", "-i", RARE, export_file},
                                                 (dir / "grep.txt").string()));
    }
    const std::size_t find_lines = lines_in(found);
    const std::size_t grep_lines = lines_in((dir / "grep.txt").string());

    std::printf("  --find %s: %zu lines; grep -F -i of the export: %zu lines\n", RARE, find_lines,
                grep_lines);
    row("--find of a rare piece / grep -F -i of the export", find_best, grep_best, 0.1);
    row("--find of a rare piece / 30 ms", find_best, 0.030, 1.0);
    row("find screen refresh, worst key / 16 ms", refresh_worst, 0.016, 1.0);
    row("find screen refresh of \"e\" (half the files) / 16 ms", letter_worst, 0.016, 1.0);
    row("find screen refresh, worst broad key / 16 ms", broad_worst, 0.016, 1.0);
    row("index bytes per file / 30", index_bytes / files, 30, 1.0, "B");
    row("save with the index, extra time / 0.3 s", save_best - plain_best, 0.3, 1.0);
    std::printf("  save of the catalogue with its index %.3f s, without it %.3f s "
                "(best of %d each, in turn)\n",
                save_best, plain_best, runs);
    std::filesystem::remove_all(dir);
    return 0;
}
