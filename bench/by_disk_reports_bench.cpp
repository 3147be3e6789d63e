// Writes the three by-disk reports of a catalogue of 1,000,000 files to their
// report files and prints the lines per second of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "console/screen.h"
#include "reports/by_disk_reports.h"
#include "store/catalogue.h"

namespace {

using namespace talliver;

// Answers every key request from a queue; nothing is shown.
class QueuedKeys final : public Console {
public:
    std::deque<int> keys;
    void present(const ScreenModel&) override {}
    int wait_key(const ScreenModel&) override {
        // A fixed answer once the queue runs dry, since front() on an empty deque is undefined.
        // Queued keys are used up in the order given.
        if (keys.empty()) return 27;
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    bool key_ready(const ScreenModel&) override { return false; }
    void bell() override {}
};

// prefix, the number in seven digits and suffix, cut to the field. Not
// snprintf: a Debug build cannot see that the numbers fit and refuses it.
void number_field(char* field, std::size_t size, const char* prefix, int number,
                  const char* suffix) {
    std::string digits = std::to_string(number);
    // Leading zeros make the numbers sort by value as text: 42 becomes 0000042. A number of more
    // than seven digits keeps them all.
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
    const std::string text = prefix + digits + suffix;
    // One byte is held back for the terminator, so size must be at least 1; at 0 the subtraction
    // would wrap round. F, 5 and .DAT give F0000005.DAT, twelve characters, which needs a field of
    // 13.
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

// Adds disks * dirs_per_disk directories, the first of each disk with a single space as its
// subdirectory. files_per_dir has to fit the 16-bit file_count, so 32,767 is the most it can be.
void build(Inventory& inventory, int disks, int dirs_per_disk, int files_per_dir) {
    for (int d = 0; d < disks; ++d) {
        for (int s = 0; s < dirs_per_disk; ++s) {
            DiskEntry* dir = inventory.make_disk_entry();
            number_field(dir->disk_name, sizeof dir->disk_name, "DISK", d, "");
            if (s == 0)
                std::strcpy(dir->subdir, " ");
            else
                std::snprintf(dir->subdir, sizeof dir->subdir, "SOURCE\\LEVEL%02d", s);
            std::strcpy(dir->date_taken, "01/02/03");
            std::snprintf(dir->description, sizeof dir->description, "%-30s", "Benchmark disk");
            dir->free_space = 123456u * static_cast<unsigned>(d + 1);
            append_disk_entry(inventory, dir);
            for (int f = 0; f < files_per_dir; ++f) {
                FileEntry file{};
                number_field(file.file_name, sizeof file.file_name, "F", f, ".DAT");
                file.size = 1000 + f * 37;
                std::strcpy(file.date, " 3/05/89");
                std::strcpy(file.time, "12:00a");
                file.attribute = 32;
                // The flag is true for the first file of a directory, while it holds none yet. The
                // padded numbers bring the names in ascending order.
                insert_file(inventory, file, f == 0, dir);
            }
            dir->file_count = static_cast<std::int16_t>(files_per_dir);
        }
    }
}

long count_lines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    long lines = 0;
    char buffer[1 << 16];
    // The last block is usually short: read() then fails, yet gcount() still gives the bytes that
    // arrived, and they must be counted. A file of 100,000 bytes comes as 65,536 and then 34,464;
    // an empty or missing one gives 0.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) lines += buffer[i] == '\n';
        if (!in) break;
    }
    return lines;
}

}  // namespace

int main() {
    // A writable array, because mkdtemp replaces the six X's in place.
    char pattern[] = "/tmp/talliver-bench-XXXXXX";
    const std::filesystem::path host = mkdtemp(pattern);
    setenv("TALLIVER_DRIVE_R", host.c_str(), 1);

    QueuedKeys console;
    attach_console(&console);
    Inventory inventory;
    // 1,000 disks of 10 directories of 100 files: 1,000,000 files.
    build(inventory, 1000, 10, 100);
    std::printf("catalogue: %zu directories, %zu files\n", inventory.disk_entries(),
                inventory.file_entries());

    struct Run {
        const char* title;
        int kind;
        char subdir_names;
        const char* file;
    };
    // The first two runs name the same file, so the lines of one have to be counted before the
    // next starts.
    const Run runs[] = {
        {"all files by disk", REPORT_ALL_BY_DISK, 'N', "DISKRPT.TLV"},
        {"all files by disk, subdirectory names", REPORT_ALL_BY_DISK, 'D', "DISKRPT.TLV"},
        {"by disk and subdirectory", REPORT_BY_SUBDIR, 'N', "SUBRPT.TLV"},
        {"disk summary", REPORT_SUMMARY, 'N', "SUMRPT.TLV"},
    };
    int status = 0;
    for (const Run& run : runs) {
        // Filled again for every run, since wait_key removes the keys it hands out.
        console.keys = {'a', 'x'};  // ASCII file, drive ready
        char report_dir[64] = "R:";
        int code = 0;
        const auto start = std::chrono::steady_clock::now();
        run_by_disk_report(inventory, code, report_dir, run.kind, "01/02/03", run.subdir_names);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long lines = count_lines(host / run.file);
        const double rate = lines / seconds;
        // The mark needs more than 100,000 lines, so a short report is not judged by its rate.
        // 1,000,000 lines in 0.8 s make 1.25 million a second and are marked.
        std::printf("%-40s %9ld lines in %.3f s: %.2f million lines/s%s\n", run.title, lines,
                    seconds, rate / 1e6, rate < 2e6 && lines > 100000 ? "  (below 2 million)" : "");
        // No lines means the report file is missing or empty, which fails the bench; a low rate
        // does not.
        if (lines == 0) status = 1;
    }
    attach_console(nullptr);
    std::filesystem::remove_all(host);
    return status;
}
