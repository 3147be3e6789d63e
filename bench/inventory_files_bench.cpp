// Load and save of a catalogue of 1,000,000 files in 20,000 directories
// through the real inventory files on a host directory mapped as drive C:.
// Prints records per second for each, and the peak resident size the loaded
// catalogue adds, per file record.
//
//   inventory_files_bench [files] [directories]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/answering_console.h"
#include "console/screen.h"
#include "dialogs/inventory_files.h"
#include "store/inventory_records.h"

namespace {

using namespace talliver;

// Reads the highest resident size the process has reached, which does not fall when memory is
// freed. The number follows the six characters of the label, and atol skips the blanks before it.
// Gives -1 where the line or the file does not exist.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Writes the pair directly, as a previous run would have left it.
void write_pair(const std::filesystem::path& dir, long files, long directories) {
    std::ofstream disk_out(dir / "DISK-INV.TLV", std::ios::binary);
    std::ofstream file_out(dir / "FILE-INV.TLV", std::ios::binary);
    DiskInvRecord disk_record{};
    FileInvRecord file_record{};
    long written = 0;
    for (long d = 0; d < directories; ++d) {
        DiskEntry entry{};
        // Numbers start at 1 and tie the file records to their directory. They are 16 bits wide,
        // so up to 65,535 directories get distinct ones.
        entry.number = static_cast<std::uint16_t>(d + 1);
        // Twenty directories share a disk: d = 45 gives DISK00002 and, as 45 % 20 is 5, the
        // subdirectory DIR05\SUB. The modulus keeps the disk number within five digits.
        std::snprintf(entry.disk_name, sizeof entry.disk_name, "DISK%05d  ",
                      static_cast<int>(d / 20 % 100000));
        if (d % 20 == 0)
            std::strcpy(entry.subdir, " ");
        else
            std::snprintf(entry.subdir, sizeof entry.subdir, "DIR%02ld\\SUB", d % 20);
        std::strcpy(entry.date_taken, "12/20/26");
        std::strcpy(entry.description, "benchmark disk                ");
        // The first directories take one more file each until the remainder is used up, so the
        // counts add up to files: 10 files in 4 directories are 3, 3, 2 and 2. directories must
        // not be 0, and a count must fit in 16 bits.
        const long here = files / directories + (d < files % directories ? 1 : 0);
        entry.file_count = static_cast<std::int16_t>(here);
        encode_disk_record(entry, disk_record);
        disk_out.write(reinterpret_cast<const char*>(&disk_record), sizeof disk_record);
        // f starts again in each directory and makes the name; written runs on through the whole
        // catalogue and makes the size.
        for (long f = 0; f < here; ++f, ++written) {
            FileEntry file{};
            file.number = entry.number;
            std::snprintf(file.file_name, sizeof file.file_name, "F%07d.DAT",
                          static_cast<int>(f % 10000000));
            file.size = static_cast<std::int32_t>(written);
            std::strcpy(file.date, " 3/05/89");
            std::strcpy(file.time, "12:00a");
            file.attribute = 0x20;
            encode_file_record(file, file_record);
            file_out.write(reinterpret_cast<const char*>(&file_record), sizeof file_record);
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long directories = argc > 2 ? std::atol(argv[2]) : 20000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("talliver-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TALLIVER_DRIVE_C", dir.c_str(), 1);
    write_pair(dir, files, directories);

    bench::YesConsole console;
    attach_console(&console);
    const long records = files + directories;
    {
        Inventory inventory;
        int menu_choice = 0;
        const long baseline_kb = peak_resident_kb();
        auto start = std::chrono::steady_clock::now();
        Flow flow = load_inventory(inventory, "C:\\FILE-INV.TLV", "C:\\DISK-INV.TLV", menu_choice);
        const double load_s = seconds_since(start);
        const long peak_kb = peak_resident_kb();
        if (flow != Flow::go_on || inventory.file_entries() != static_cast<std::size_t>(files)) {
            std::fprintf(stderr, "load failed: %zu files\n", inventory.file_entries());
            return 1;
        }
        std::printf("load: %ld records in %.3f s, %.2f million records/s\n", records, load_s,
                    records / load_s / 1e6);
        std::printf("peak resident: %ld kB before, %ld kB after the load, %.1f bytes per file "
                    "record beyond the baseline\n",
                    baseline_kb, peak_kb, (peak_kb - baseline_kb) * 1024.0 / files);

        start = std::chrono::steady_clock::now();
        flow = save_inventory(inventory, "C:\\FILE-INV.TLV", 1, "C:\\DISK-INV.TLV");
        const double save_s = seconds_since(start);
        if (flow != Flow::go_on) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        std::printf("save: %ld records in %.3f s, %.2f million records/s (synced)\n", records,
                    save_s, records / save_s / 1e6);
    }
    attach_console(nullptr);
    std::filesystem::remove_all(dir);
    return 0;
}
