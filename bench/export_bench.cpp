// The export of a stored catalogue in process, phase by phase, against cp
// of the file it writes: the load of the pair (and its side files), the
// name order, and the lines; each printed as a share of the whole and the
// whole as a ratio against cp (the aim of the --export row of
// bench/lean_bench.sh: at most 3, which counts the process's start and end
// too). Best of RUNS, the phases and cp interleaved.
//
//   export_bench INVENTORY_DIR [RUNS]   (RUNS default 5)
//
// INVENTORY_DIR holds FILE-INV.TLV and DISK-INV.TLV, as --add leaves them
// (bench/lean_bench.sh makes one of 1M files).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/command_line.h"
#include "commands/open_catalogue.h"
#include "console/dos_services.h"
#include "export/ascii_export.h"
#include "reports/name_order.h"
#include "store/catalogue.h"

using namespace talliver;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Phases {
    double load = 0, order = 0, lines = 0;
    double whole() const { return load + order + lines; }
};

bool export_once(const std::string& inventory_dir, const fs::path& out_path, Phases& took) {
    CommandLine line;
    line.inventory_dir = inventory_dir;
    CatalogueFiles files;
    Inventory inventory;
    auto t = Clock::now();
    if (!locate_catalogue(line, files) || !load_catalogue(files, inventory, LoadFor::reading))
        return false;
    took.load = seconds_since(t);
    t = Clock::now();
    renumber(inventory);
    if (!build_name_order(inventory)) return false;
    took.order = seconds_since(t);
    t = Clock::now();
    int error = 0;
    dos::File out = dos::create_host_file(out_path.string(), dos::OpenMode::write_binary, error);
    if (error != 0) return false;
    char selection[EXPORT_FIELDS + 1] = "YYYYYYYYYYYY";
    if (write_export_lines(inventory, selection, out) != 0) return false;
    took.lines = seconds_since(t);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: export_bench INVENTORY_DIR [RUNS]\n");
        return 2;
    }
    const std::string inventory_dir = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path work = fs::temp_directory_path() / "talliver-export-bench";
    fs::create_directories(work);
    const fs::path exported = work / "export.txt";
    const std::string cp = "cp '" + exported.string() + "' '" + (work / "copy.txt").string() + "'";

    Phases best;
    double best_whole = 1e9, best_cp = 1e9;
    for (int run = 0; run < runs; ++run) {
        Phases took;
        if (!export_once(inventory_dir, exported, took)) {
            std::fprintf(stderr, "export_bench: could not export the catalogue in %s\n",
                         inventory_dir.c_str());
            return 1;
        }
        if (took.whole() < best_whole) {
            best_whole = took.whole();
            best = took;
        }
        const auto t = Clock::now();
        if (std::system(cp.c_str()) != 0) return 1;
        best_cp = std::min(best_cp, seconds_since(t));
    }
    std::printf("export of %s (%ju bytes), best of %d\n", inventory_dir.c_str(),
                static_cast<std::uintmax_t>(fs::file_size(exported)), runs);
    std::printf("  load          %7.3f s  %4.0f %%\n", best.load, 100 * best.load / best_whole);
    std::printf("  name order    %7.3f s  %4.0f %%\n", best.order, 100 * best.order / best_whole);
    std::printf("  lines         %7.3f s  %4.0f %%\n", best.lines, 100 * best.lines / best_whole);
    std::printf("  whole         %7.3f s; cp of its file %7.3f s: ratio %.2f (aim <= 3)\n",
                best_whole, best_cp, best_whole / best_cp);
    fs::remove_all(work);
    return 0;
}
