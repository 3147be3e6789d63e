// The catalogue site in process, on a million files (1,000 disks of 20
// directories of 50 files) of which half carry a long name of about 20
// bytes, as directory drives and VFAT media give them: the site's bytes a
// file beyond the long names' own (the aim: at most 60), and the writing of
// the site against the export's lines of the same catalogue with its name
// order (the aim: at most 3). bench/site_bench.sh measures the same through
// the commands, with the browser.
//
//   site_pages_bench [SITE]   SITE: keep the site there (for the browser)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "console/dos_services.h"
#include "export/ascii_export.h"
#include "reports/name_order.h"
#include "site/site_writer.h"
#include "store/beyond_records.h"
#include "store/catalogue.h"

using namespace talliver;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
    std::mt19937 rng(30);
    static const char* const WORDS[] = {"Report",  "Budget",  "Letter", "Photo", "Summer", "Notes",
                                        "Invoice", "Holiday", "Draft",  "Final", "Music",  "Scan"};
    Inventory inventory;
    std::size_t long_bytes = 0;
    for (int d = 0; d < 1000; ++d) {
        for (int s = 0; s < 20; ++s) {
            DiskEntry* dir = inventory.make_disk_entry();
            std::snprintf(dir->disk_name, sizeof dir->disk_name, "DISK%04d   ", d);
            std::snprintf(dir->subdir, sizeof dir->subdir, s == 0 ? " " : "FOLDER%02d", s);
            std::snprintf(dir->date_taken, sizeof dir->date_taken, "01/02/03");
            std::snprintf(dir->description, sizeof dir->description, "%-30s", "Benchmark disk");
            dir->free_space = 123456;
            append_disk_entry(inventory, dir);
            for (int f = 0; f < 50; ++f) {
                FileEntry file{};
                std::snprintf(file.file_name, sizeof file.file_name, "F%02d%04d .DAT", s, f);
                file.size = static_cast<std::int32_t>(rng() % 3000000);
                std::snprintf(file.date, sizeof file.date, " 3/05/89");
                std::snprintf(file.time, sizeof file.time, "12:00a");
                file.attribute = 32;
                file.disk = dir;
                const FileEntry* made = insert_file(inventory, file, f == 0, dir);
                if (f % 2 == 0) {
                    const std::string name = std::string(WORDS[rng() % 12]) + " " +
                                             WORDS[rng() % 12] + " " +
                                             std::to_string(rng() % 10000) + ".doc";
                    set_long_name(inventory, *made, name);
                    long_bytes += name.size();
                }
            }
            dir->file_count = 50;
        }
    }
    const fs::path work =
        fs::temp_directory_path() / ("talliver-site-pages-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    auto t = Clock::now();
    SiteWritten written;
    std::string reason;
    const fs::path site = argc > 1 ? fs::path(argv[1]) : work / "site";
    if (!write_site(inventory, site.string(), nullptr, written, reason)) {
        std::printf("site_pages_bench: %s\n", reason.c_str());
        return 1;
    }
    const double site_seconds = seconds_since(t);

    t = Clock::now();
    renumber(inventory);
    if (!build_name_order(inventory)) {
        std::fprintf(stderr, "site_pages_bench: no memory for the name order\n");
        return 1;
    }
    int error = 0;
    dos::File out =
        dos::create_host_file((work / "export.txt").string(), dos::OpenMode::write_binary, error);
    char selection[EXPORT_FIELDS + 1] = "YYYYYYYYYYYY";
    write_export_lines(inventory, selection, out);
    const double export_seconds = seconds_since(t);

    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(site))
        if (e.is_regular_file()) bytes += e.file_size();
    const double files = 1e6;
    const double beyond = (static_cast<double>(bytes) - static_cast<double>(long_bytes)) / files;
    std::printf(
        "site of 1,000,000 files (500,000 long names, %.1f MB of them): %.1f MB, %.1f bytes a "
        "file beyond the long names (target <= 60) %s\n",
        static_cast<double>(long_bytes) / 1e6, static_cast<double>(bytes) / 1e6, beyond,
        beyond <= 60 ? "ok" : "TOO BIG");
    const double ratio = site_seconds / export_seconds;
    std::printf("writing it: %.3f s; the export's lines with their name order: %.3f s; ratio %.2f "
                "(target <= 3) %s\n",
                site_seconds, export_seconds, ratio, ratio <= 3 ? "ok" : "TOO SLOW");
    fs::remove_all(work);
    return 0;
}
