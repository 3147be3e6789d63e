// What taking a floppy reads, and what a disk changer costs per disk.
//
// A real floppy drive reads a few dozen kilobytes a second, so the count of
// sectors read is the figure that matters. Taking a FAT floppy should read
// its boot sector, one copy of the FAT and the sectors of its directories,
// each once, and no file data. The bench builds a 1.44 MB image full of
// files and directories (mkfs.fat, mmd, mcopy), takes it as the disk scan
// does with drive A: mapped to it, counts every sector read through the
// device layer, and prints the count by region beside that sum.
//
// Then it takes the same number of disks twice: with A: mapped to one image
// after another, and with A: a changer over all of them (place, scan, done),
// and prints the time per disk of both.
//
//   floppy_sectors_bench [DISKS]     (default 100 disks for the changer)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/answering_console.h"
#include "bench/counting_source.h"
#include "console/dos_services.h"
#include "console/screen.h"
#include "inventory/disk_scan.h"
#include "platform/drives/disk_source.h"
#include "platform/host_testing.h"
#include "store/catalogue.h"

namespace {

using namespace talliver;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t SECTOR = 512;

using bench::EnterConsole;

// How often each sector was read, counted at the device layer.
std::map<std::uint64_t, int> g_reads;

void count_sectors(std::uint64_t offset, std::size_t size) {
    if (size != 0)
        for (std::uint64_t s = offset / SECTOR; s <= (offset + size - 1) / SECTOR; ++s)
            ++g_reads[s];
}

int sh(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
}

struct Floppy {
    std::string image;
    // Entries (".", ".." included) of every subdirectory, for its clusters.
    std::vector<int> subdirectory_entries;
    int files = 0;
};

// 1.44 MB: 40 files in the root, 12 directories of 3 to 36 files (some
// spanning several one-sector clusters), each of the first four with a
// subdirectory of 10 files. Names are 8.3 in capitals, so no long-name
// entries; every file holds data, which a scan must not read.
bool make_floppy(const fs::path& work, Floppy& floppy) {
    floppy.image = (work / "floppy.img").string();
    const fs::path tree = work / "tree";
    fs::remove_all(tree);
    fs::create_directories(tree);
    auto file = [&](const fs::path& at, int size) {
        std::ofstream(at, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
        ++floppy.files;
    };
    for (int i = 0; i < 40; ++i) file(tree / ("ROOT" + std::to_string(i) + ".TXT"), 700);
    for (int d = 0; d < 12; ++d) {
        const fs::path dir = tree / ("DIR" + std::to_string(d));
        fs::create_directory(dir);
        const int count = 3 + d * 3;
        for (int i = 0; i < count; ++i) file(dir / ("F" + std::to_string(i) + ".DAT"), 1300);
        floppy.subdirectory_entries.push_back(count + 2 + (d < 4 ? 1 : 0));
        if (d < 4) {
            fs::create_directory(dir / "SUB");
            for (int i = 0; i < 10; ++i)
                file(dir / "SUB" / ("S" + std::to_string(i) + ".BIN"), 900);
            floppy.subdirectory_entries.push_back(10 + 2);
        }
    }
    fs::remove(floppy.image);
    if (sh("mkfs.fat -C -n BENCHDISK '" + floppy.image + "' 1440") != 0) return false;
    std::string copy = "mcopy -s -i '" + floppy.image + "'";
    for (const auto& entry : fs::directory_iterator(tree))
        copy += " '" + entry.path().string() + "'";
    return sh(copy + " ::/") == 0;
}

struct Layout {
    std::uint64_t fat_first, fat_sectors, fats, root_first, root_sectors, data_first, per_cluster;
};

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The regions of the floppy from its boot sector, read here on its own.
Layout layout_of(const std::string& image) {
    unsigned char boot[512] = {};
    std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(boot), sizeof boot);
    Layout l{};
    const std::uint64_t per_sector = le16(boot + 11);
    l.per_cluster = boot[13];
    l.fat_first = le16(boot + 14);
    l.fats = boot[16];
    l.fat_sectors = le16(boot + 22);
    l.root_first = l.fat_first + l.fats * l.fat_sectors;
    l.root_sectors = (le16(boot + 17) * 32u + per_sector - 1) / per_sector;
    l.data_first = l.root_first + l.root_sectors;
    return l;
}

bool take_disk(const std::string& work_dir) {
    Inventory inventory;
    FileEntry work{};
    char scan_spec[64] = "A:\\*.*";
    return scan_disk(inventory, scan_spec, work, run_paths_in(work_dir), 'N', "12/20/26") ==
               Flow::go_on &&
           inventory.disk_entries() > 0;
}

void report_sectors(const Floppy& floppy) {
    const Layout l = layout_of(floppy.image);
    struct Region {
        const char* name;
        std::uint64_t first, count, expected;
    };
    std::uint64_t subdirectory_sectors = 0;
    for (int entries : floppy.subdirectory_entries)
        subdirectory_sectors += (entries * 32u + 511) / 512;
    const Region regions[] = {
        {"boot sector", 0, 1, 1},
        {"first FAT", l.fat_first, l.fat_sectors, l.fat_sectors},
        {"other FATs", l.fat_first + l.fat_sectors, (l.fats - 1) * l.fat_sectors, 0},
        {"root directory", l.root_first, l.root_sectors, l.root_sectors},
        {"data area", l.data_first, ~std::uint64_t{0} - l.data_first, subdirectory_sectors},
    };
    std::uint64_t expected = 0, read = 0, twice = 0;
    std::printf("%-16s %8s %8s\n", "region", "read", "sum");
    for (const Region& r : regions) {
        std::uint64_t n = 0;
        for (const auto& [sector, times] : g_reads)
            if (sector >= r.first && sector - r.first < r.count) {
                n += static_cast<std::uint64_t>(times);
                if (times > 1) ++twice;
            }
        std::printf("%-16s %8llu %8llu%s\n", r.name, static_cast<unsigned long long>(n),
                    static_cast<unsigned long long>(r.expected),
                    r.first == l.data_first ? "  (the subdirectories' sectors)" : "");
        expected += r.expected;
        read += n;
    }
    std::printf("%-16s %8llu %8llu   %d files in %zu subdirectories; %llu sectors read twice\n",
                "whole disk", static_cast<unsigned long long>(read),
                static_cast<unsigned long long>(expected), floppy.files,
                floppy.subdirectory_entries.size(), static_cast<unsigned long long>(twice));
    std::printf("%s\n", read == expected && twice == 0
                            ? "as it should be: each sector once, no file data"
                            : "MORE THAN THE SUM: something is read twice or file data is read");
}

// The time per disk of taking `disks` images, by re-mapping the drive for
// each (changer false) or through one changer over them all.
double seconds_per_disk(const std::vector<std::string>& images, const std::string& pattern,
                        bool changer) {
    dos::unmap_drive('A');
    if (changer) dos::map_drive('A', pattern);
    const auto start = Clock::now();
    for (const std::string& image : images) {
        if (!changer) dos::map_drive('A', image);
        dos::place_medium('A');
        if (!take_disk("C:")) {
            std::fprintf(stderr, "taking %s failed\n", image.c_str());
            std::exit(1);
        }
        dos::medium_done('A');
    }
    return std::chrono::duration<double>(Clock::now() - start).count() /
           static_cast<double>(images.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int disks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0) {
        std::printf("floppy_sectors_bench: mkfs.fat and mcopy are needed (dosfstools, mtools)\n");
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / "talliver-floppy-bench";
    fs::create_directories(work);
    EnterConsole console;
    attach_console(&console);
    dos::map_drive('C', work.string());
    dos::set_memory_budget(std::uint64_t{1} << 34);

    Floppy floppy;
    if (!make_floppy(work, floppy)) {
        std::fprintf(stderr, "could not build the floppy image\n");
        return 1;
    }
    dos::map_drive('A', floppy.image);
    dos::host::wrap_disk_sources(bench::counting<count_sectors>);
    dos::place_medium('A');
    const bool taken = take_disk("C:");
    dos::medium_done('A');
    dos::host::wrap_disk_sources(nullptr);
    if (!taken) {
        std::fprintf(stderr, "taking the floppy failed\n");
        return 1;
    }
    std::printf("Taking a 1.44 MB floppy, sectors read through the device layer:\n");
    report_sectors(floppy);

    const fs::path shelf = work / "shelf";
    fs::remove_all(shelf);
    fs::create_directories(shelf);
    std::vector<std::string> images;
    for (int i = 1; i <= disks; ++i) {
        images.push_back((shelf / ("GAMES" + std::to_string(i) + ".IMG")).string());
        fs::copy_file(floppy.image, images.back());
    }
    const std::string pattern = (shelf / "*.IMG").string();
    // The best of three rounds of each, alternated.
    double mapped = 1e9, changed = 1e9;
    for (int round = 0; round < 3; ++round) {
        mapped = std::min(mapped, seconds_per_disk(images, pattern, false));
        changed = std::min(changed, seconds_per_disk(images, pattern, true));
    }
    std::printf("\nTaking %d such floppies, time per disk (best of 3):\n", disks);
    std::printf("  drive mapped to each image in turn  %8.3f ms\n", mapped * 1000);
    std::printf("  one changer over all the images     %8.3f ms  (%+.3f ms)\n", changed * 1000,
                (changed - mapped) * 1000);
    fs::remove_all(shelf);
    return 0;
}
