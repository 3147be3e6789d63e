// The name-order sort against a plain std::sort of the same keys (file name,
// disk name, subdirectory under compare_nocase), side by side on one
// catalogue; the way it takes when the memory for its working copy is
// refused, on the same catalogue; and the per-directory merge it replaces,
// on a smaller one.
//
//   name_order_bench [files] [directories]   (default 1000000 20000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reports/name_order.h"
#include "reports/name_order_merge.h"
#include "reports/name_order_testing.h"
#include "store/catalogue.h"

using namespace talliver;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ten directories per disk; names drawn from a pool a fifth the size of the
// catalogue, so most names repeat on several disks.
void fill(Inventory& inventory, long files, long dirs) {
    std::mt19937 random(42);
    long pool = std::max(1L, files / 5);
    long per_dir = files / dirs;
    for (long d = 0; d < dirs; ++d) {
        DiskEntry* dir = inventory.make_disk_entry();
        std::string disk = "DISK" + std::to_string(d / 10);
        disk.resize(11, ' ');
        std::memcpy(dir->disk_name, disk.c_str(), 12);
        if (d % 10 == 0)
            std::strcpy(dir->subdir, " ");
        else
            std::snprintf(dir->subdir, sizeof dir->subdir, "SUB%ld\\LEVEL", d % 10);
        append_disk_entry(inventory, dir);
        std::vector<std::string> names;
        for (long f = 0; f < per_dir; ++f) {
            std::string number = std::to_string(random() % pool);
            std::string name = "F" + std::string(7 - std::min<std::size_t>(7, number.size()), '0') +
                               number.substr(0, 7) + ((random() & 1) ? ".TXT" : ".doc");
            name.resize(12, ' ');
            names.push_back(name);
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return compare_nocase(a.c_str(), b.c_str()) < 0;
        });
        // Inserted largest first, so each goes to the front of its list.
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            FileEntry file{};
            std::memcpy(file.file_name, it->c_str(), 13);
            file.disk = dir;
            insert_file(inventory, file, dir->files == nullptr, dir);
        }
    }
}

double time_std_sort(const Inventory& inventory) {
    std::vector<FileEntry*> all;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next)
        for (FileEntry* f = d->files; f; f = f->next) all.push_back(f);
    auto start = Clock::now();
    std::sort(all.begin(), all.end(),
              [](const FileEntry* a, const FileEntry* b) { return compare_name_key(a, b) < 0; });
    return seconds_since(start);
}

double time_build(Inventory& inventory) {
    auto start = Clock::now();
    if (!build_name_order(inventory)) {
        std::fprintf(stderr, "name_order_bench: no memory for the name order\n");
        std::exit(1);
    }
    return seconds_since(start);
}

double time_build_short_of_memory(Inventory& inventory) {
    refuse_sort_memory(true);
    double seconds = time_build(inventory);
    refuse_sort_memory(false);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    long files = argc > 1 ? std::atol(argv[1]) : 1000000;
    long dirs = argc > 2 ? std::atol(argv[2]) : 20000;
    Inventory inventory;
    fill(inventory, files, dirs);
    std::printf("catalogue: %zu files in %zu directories\n", inventory.file_entries(),
                inventory.disk_entries());

    double best_sort = 1e9, best_build = 1e9;
    for (int round = 0; round < 5; ++round) {
        best_sort = std::min(best_sort, time_std_sort(inventory));
        best_build = std::min(best_build, time_build(inventory));
    }
    std::printf("std::sort of the keys:   %8.3f s\n", best_sort);
    std::printf("build_name_order:        %8.3f s  (%.2f x std::sort; limit 1.50)\n", best_build,
                best_build / best_sort);
    double best_short = 1e9;
    for (int round = 0; round < 3; ++round)
        best_short = std::min(best_short, time_build_short_of_memory(inventory));
    std::printf("  without its working copy: %8.3f s  (%.2f x std::sort)\n", best_short,
                best_short / best_sort);

    Inventory small;
    long small_files = files / 20, small_dirs = dirs / 20;
    fill(small, small_files, small_dirs);
    auto start = Clock::now();
    merge_name_order(small);
    double merge = seconds_since(start);
    std::printf("the merge, %ld files in %ld directories: %8.3f s; build_name_order: %8.3f s; "
                "without its working copy: %8.3f s\n",
                small_files, small_dirs, merge, time_build(small),
                time_build_short_of_memory(small));
    return 0;
}
