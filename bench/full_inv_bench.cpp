// What FULL-INV.TLV costs a catalogue of 1,000,000 files in 20,000
// directories, every directory with a whole free space and every file (then
// one in a hundred) with a long name of 30 bytes: the bytes it adds per
// file beyond the names' own (target: at most 40), and the save and
// the load with it against the same pair without it, best of RUNS each, as
// ratios (target: at most 1.10). Every save also writes the search index
// (FIND-INV.TLV), which indexes the long names too: its build is timed
// apart, and the save is shown again without it, and timed again with the
// index left out.
//
//   full_inv_bench [files] [directories] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/answering_console.h"
#include "console/screen.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "find/find_index.h"
#include "find/find_index_testing.h"
#include "store/beyond_records.h"

namespace {

using namespace talliver;

void fill(Inventory& inventory, long files, long directories) {
    long made = 0;
    for (long d = 0; d < directories; ++d) {
        DiskEntry* entry = inventory.make_disk_entry();
        std::snprintf(entry->disk_name, sizeof entry->disk_name, "DISK%05d  ",
                      static_cast<int>(d / 20 % 100000));
        if (d % 20 == 0)
            std::strcpy(entry->subdir, " ");
        else
            std::snprintf(entry->subdir, sizeof entry->subdir, "DIR%02ld\\SUB", d % 20);
        std::strcpy(entry->date_taken, "12/20/26");
        std::strcpy(entry->description, "benchmark disk                ");
        entry->free_space = 4294967295u;
        append_disk_entry(inventory, entry);
        const long here = files / directories + (d < files % directories ? 1 : 0);
        entry->file_count = static_cast<std::int16_t>(here);
        FileEntry work{};
        work.disk = entry;
        std::strcpy(work.date, " 3/05/89");
        std::strcpy(work.time, "12:00a");
        work.attribute = 0x20;
        for (long f = 0; f < here; ++f, ++made) {
            std::snprintf(work.file_name, sizeof work.file_name, "F%07d.DAT",
                          static_cast<int>(f % 10000000));
            work.size = static_cast<std::int32_t>(made);
            insert_file(inventory, work, f == 0, entry);
        }
    }
    renumber(inventory);
}

// Every file a long name when every is 1; one in every files otherwise.
void add_extras(Inventory& inventory, long every) {
    long n = 0;
    char name[64];
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        set_whole_free_space(inventory, *d, 6ull << 40);
        for (const FileEntry* f = d->files; f; f = f->next, ++n) {
            if (n % every != 0) continue;
            std::snprintf(name, sizeof name, "A Long File Name %08ld.data", n);
            set_long_name(inventory, *f, name);
        }
    }
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_save(Inventory& inventory, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        // A run saves once; a save after it would find the pair it loaded
        // replaced and keep the catalogue aside instead.
        release_catalogue();
        const auto start = std::chrono::steady_clock::now();
        if (save_inventory(inventory, "C:\\FILE-INV.TLV", 1, "C:\\DISK-INV.TLV") != Flow::go_on)
            std::exit(1);
        best = std::min(best, seconds(start));
    }
    return best;
}

double best_load(int runs, std::size_t want_files, bool want_names) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        Inventory inventory;
        int menu_choice = 0;
        const auto start = std::chrono::steady_clock::now();
        if (load_inventory(inventory, "C:\\FILE-INV.TLV", "C:\\DISK-INV.TLV", menu_choice) !=
                Flow::go_on ||
            inventory.file_entries() != want_files || inventory.beyond->files.empty() == want_names)
            std::exit(1);
        best = std::min(best, seconds(start));
    }
    return best;
}

// The search index that every save writes after the pair, built alone as
// the save builds it (on the processors there are) while the pair is
// written.
double best_index(const Inventory& inventory) {
    const auto start = std::chrono::steady_clock::now();
    if (build_find_index_alone(inventory) == 0) std::exit(1);
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long directories = argc > 2 ? std::atol(argv[2]) : 20000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const auto dir =
        std::filesystem::temp_directory_path() / ("talliver-full-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TALLIVER_DRIVE_C", dir.c_str(), 1);
    ::setenv("TALLIVER_MEMORY", "8G", 1);
    bench::YesConsole console;
    attach_console(&console);

    Inventory plain;
    fill(plain, files, directories);
    // Every file with a long name (a shelf of CDs), then one in a hundred
    // (floppies and old disks among a few newer ones).
    for (const long every : {1L, 100L}) {
        Inventory whole;
        fill(whole, files, directories);
        add_extras(whole, every);
        // Taken in turns, so that the machine's moods fall on both alike.
        double save_plain = 1e9, load_plain = 1e9, save_whole = 1e9, load_whole = 1e9;
        double index_plain = 1e9, index_whole = 1e9;
        // The same saves with the search index left out: it is built on a
        // thread of its own beside the pair's writing, so its own time is
        // not what it adds to a save.
        double bare_plain = 1e9, bare_whole = 1e9;
        for (int i = 0; i < runs; ++i) {
            save_plain = std::min(save_plain, best_save(plain, 1));
            load_plain = std::min(load_plain, best_load(1, static_cast<std::size_t>(files), false));
            index_plain = std::min(index_plain, best_index(plain));
            save_whole = std::min(save_whole, best_save(whole, 1));
            load_whole = std::min(load_whole, best_load(1, static_cast<std::size_t>(files), true));
            index_whole = std::min(index_whole, best_index(whole));
            leave_out_find_index(true);
            bare_plain = std::min(bare_plain, best_save(plain, 1));
            bare_whole = std::min(bare_whole, best_save(whole, 1));
            leave_out_find_index(false);
        }
        const auto full_bytes = std::filesystem::file_size(dir / "FULL-INV.TLV");
        std::uint64_t name_bytes = 0;
        long named = 0;
        for (const DiskEntry* d = whole.first_disk; d; d = d->next)
            for (const FileEntry* f = d->files; f; f = f->next) {
                name_bytes += long_name(whole, *f).size();
                named += long_name(whole, *f).empty() ? 0 : 1;
            }
        const double per_file = static_cast<double>(full_bytes - name_bytes) / files;
        std::printf("%ld files, %ld with long names: FULL-INV.TLV %llu bytes, %.1f bytes a "
                    "file beyond the names (target <= 40) %s\n",
                    files, named, static_cast<unsigned long long>(full_bytes), per_file,
                    per_file <= 40 ? "ok" : "TOO LARGE");
        std::printf("  save: %.3f s with it, %.3f s without, ratio %.2f (target <= 1.10) %s\n",
                    save_whole, save_plain, save_whole / save_plain,
                    save_whole / save_plain <= 1.10 ? "ok" : "TOO SLOW");
        const double rest_whole = save_whole - index_whole, rest_plain = save_plain - index_plain;
        std::printf("    of which the search index's build: %.3f s with the long names, %.3f s "
                    "without; the save less it: %.3f s against %.3f s, ratio %.2f\n",
                    index_whole, index_plain, rest_whole, rest_plain, rest_whole / rest_plain);
        std::printf("    with the search index left out: %.3f s with it, %.3f s without, ratio "
                    "%.2f\n",
                    bare_whole, bare_plain, bare_whole / bare_plain);
        std::printf("  load: %.3f s with it, %.3f s without, ratio %.2f (target <= 1.10) %s\n",
                    load_whole, load_plain, load_whole / load_plain,
                    load_whole / load_plain <= 1.10 ? "ok" : "TOO SLOW");
    }
    attach_console(nullptr);
    std::filesystem::remove_all(dir);
    return 0;
}
