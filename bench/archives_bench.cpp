// What recording archives' members costs in bytes read, the figure that
// matters on a floppy drive (a few dozen kilobytes a second) and on a CD.
//
// 1. A 1.44 MB floppy image (mkfs.fat, mcopy) holding 20 ZIP files (zip) of
//    50 members each, taken twice through the walk of a disk: without
//    archives and with them. Every byte read at the device layer is
//    counted; the figures printed are both sums, their ratio, and the least
//    any reader must read for the members: the end records and central
//    directories of the 20 archives.
// 2. A ZIP of 10,000 members and 100 MB on a directory drive, listed as the
//    walk lists it: the bytes read against the file's size and its central
//    directory's.
// 3. A floppy image holding one ZIP of 20 ZIP files (each of 20 members),
//    whose archives the walk opens too: the bytes the walk with archives
//    reads beyond the walk without, against the outer ZIP's size (read once:
//    at most 1x).
//
//   archives_bench [WORK_DIR]     (default: a fresh folder under /tmp)
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archives/archive_listing.h"
#include "archives/byte_source.h"
#include "bench/counting_source.h"
#include "bench/counting_walk.h"
#include "inventory/disk_walk.h"
#include "platform/drives/disk_source.h"
#include "platform/host_testing.h"
#include "store/scan_sink.h"

namespace {

using namespace talliver;
namespace fs = std::filesystem;

std::uint64_t g_bytes = 0;

void count_bytes(std::uint64_t, std::size_t size) {
    g_bytes += size;
}

// Counts what the walk hands over, and says only what stopped an archive.
class Counter final : public bench::CountingSink {
public:
    void archive_trouble(std::string_view archive, std::string_view text) override {
        std::printf("  trouble: %.*s: %.*s\n", static_cast<int>(archive.size()), archive.data(),
                    static_cast<int>(text.size()), text.data());
    }
};

int sh(const std::string& command) {
    return std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1 </dev/null").c_str());
}

// The central directory and end record of a ZIP without a comment, in bytes.
std::uint64_t directory_bytes(const std::string& zip) {
    std::ifstream in(zip, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    unsigned char end[22];
    in.seekg(static_cast<std::streamoff>(size - sizeof end));
    in.read(reinterpret_cast<char*>(end), sizeof end);
    const std::uint64_t cd = end[12] | end[13] << 8 | end[14] << 16 | std::uint64_t{end[15]} << 24;
    return cd + sizeof end;
}

Counter walk(bool archives) {
    Counter counter;
    DiskFacts facts{};
    FileEntry work{};
    WalkOptions options;
    options.archives = archives;
    dos::place_medium('A');
    walk_disk("A:\\*.*", facts, work, counter, counter, options);
    dos::medium_done('A');
    return counter;
}

void floppy(const fs::path& dir) {
    const fs::path image = dir / "zips.img";
    std::uint64_t floor = 0;
    std::uint64_t archive_bytes = 0;
    std::uint32_t seed = 2024;
    std::string copy = "mcopy -i " + image.string();
    for (int z = 0; z < 20; ++z) {
        const fs::path src = dir / ("src" + std::to_string(z));
        fs::create_directories(src / "DOCS");
        // Members that hardly compress, so that the 20 archives fill the
        // floppy as a shareware disk's did.
        for (int m = 0; m < 50; ++m) {
            std::ofstream out(src / (m < 10 ? "DOCS" : ".") /
                                  ("FILE" + std::to_string(m) + (m % 3 ? ".TXT" : ".DOC")),
                              std::ios::binary);
            for (int b = 0; b < 1300; ++b)
                out.put(static_cast<char>((seed = seed * 1103515245 + 12345) >> 23));
        }
        const std::string zip = (dir / ("ARCH" + std::to_string(z) + ".ZIP")).string();
        sh("cd " + src.string() + " && zip -qr " + zip + " .");
        floor += directory_bytes(zip);
        archive_bytes += fs::file_size(zip);
        copy += " " + zip;
    }
    sh("mkfs.fat -C " + image.string() + " 1440");
    if (sh(copy + " ::") != 0) {
        std::printf("mcopy failed: the archives do not fit a floppy\n");
        std::exit(1);
    }
    dos::map_drive('A', image.string());
    dos::host::wrap_disk_sources(bench::counting<count_bytes>);
    g_bytes = 0;
    const Counter plain = walk(false);
    const std::uint64_t without = g_bytes;
    g_bytes = 0;
    const Counter with = walk(true);
    const std::uint64_t with_archives = g_bytes;
    dos::host::wrap_disk_sources(nullptr);
    std::printf("1.44 MB floppy, 20 ZIP files of 50 members, %llu bytes of archives:\n",
                static_cast<unsigned long long>(archive_bytes));
    std::printf("  without --archives  %8llu bytes read  (%ld files, %ld directories)\n",
                static_cast<unsigned long long>(without), plain.files, plain.directories);
    std::printf("  with --archives     %8llu bytes read  (%ld files, %ld directories)\n",
                static_cast<unsigned long long>(with_archives), with.files, with.directories);
    std::printf("  ratio               %8.2fx  (goal: at most 2x)\n",
                static_cast<double>(with_archives) / static_cast<double>(without));
    std::printf("  central directories %8llu bytes: the least any reader reads for the members,\n"
                "                      %.2fx of the scan without\n",
                static_cast<unsigned long long>(floor),
                static_cast<double>(without + floor) / static_cast<double>(without));
}

void nested(const fs::path& dir) {
    const fs::path src = dir / "nested";
    fs::create_directories(src);
    std::uint32_t seed = 777;
    std::string inner_zips;
    for (int z = 0; z < 20; ++z) {
        const fs::path members = src / ("m" + std::to_string(z));
        fs::create_directories(members);
        for (int m = 0; m < 20; ++m) {
            std::ofstream out(members / ("FILE" + std::to_string(m) + ".TXT"), std::ios::binary);
            for (int b = 0; b < 1300; ++b)
                out.put(static_cast<char>((seed = seed * 1103515245 + 12345) >> 23));
        }
        const std::string name = "INNER" + std::to_string(z) + ".ZIP";
        sh("cd " + members.string() + " && zip -qr " + (src / name).string() + " .");
        inner_zips += " " + name;
    }
    const fs::path outer = dir / "OUTER.ZIP";
    sh("cd " + src.string() + " && zip -q " + outer.string() + inner_zips);
    const fs::path image = dir / "nested.img";
    sh("mkfs.fat -C " + image.string() + " 1440");
    if (sh("mcopy -i " + image.string() + " " + outer.string() + " ::") != 0) {
        std::printf("mcopy failed: the nested archive does not fit a floppy\n");
        std::exit(1);
    }
    dos::map_drive('A', image.string());
    dos::host::wrap_disk_sources(bench::counting<count_bytes>);
    // The first walk reads the image's tables, which the drive then holds.
    walk(false);
    g_bytes = 0;
    walk(false);
    const std::uint64_t without = g_bytes;
    g_bytes = 0;
    const Counter with = walk(true);
    const std::uint64_t with_archives = g_bytes;
    dos::host::wrap_disk_sources(nullptr);
    const auto size = static_cast<std::uint64_t>(fs::file_size(outer));
    std::printf("1.44 MB floppy, a ZIP of 20 ZIP files of 20 members, %llu bytes:\n",
                static_cast<unsigned long long>(size));
    std::printf("  read for its members %8llu bytes  (%ld files, %ld directories)\n",
                static_cast<unsigned long long>(with_archives - without), with.files,
                with.directories);
    std::printf("  against its size     %8.2fx  (read once: at most 1x)\n",
                static_cast<double>(with_archives - without) / static_cast<double>(size));
}

void big_zip(const fs::path& dir) {
    const fs::path src = dir / "big";
    fs::create_directories(src / "DATA");
    std::vector<char> data(10 * 1024);
    std::uint32_t seed = 12345;
    for (int m = 0; m < 10000; ++m) {
        for (char& c : data) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
        std::ofstream((src / (m % 2 ? "DATA" : ".") / ("MEMBER" + std::to_string(m) + ".BIN")),
                      std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    const fs::path drive = dir / "drive";
    fs::create_directories(drive);
    const std::string zip = (drive / "BIG.ZIP").string();
    sh("cd " + src.string() + " && zip -0 -qr " + zip + " .");
    const auto size = static_cast<std::uint64_t>(fs::file_size(zip));
    dos::map_drive('D', drive.string());
    int error = 0;
    archives::DosFileSource source("D:\\BIG.ZIP", error);
    const archives::Listing listing = archives::list_archive(source, "BIG.ZIP");
    const std::uint64_t cd = directory_bytes(zip);
    std::printf("ZIP of %zu members on a directory drive:\n", listing.members.size());
    std::printf("  file size           %10llu bytes\n", static_cast<unsigned long long>(size));
    std::printf("  central directory   %10llu bytes\n", static_cast<unsigned long long>(cd));
    std::printf(
        "  bytes read          %10llu bytes: %.2fx the central directory, %.4f of the file\n",
        static_cast<unsigned long long>(source.bytes_read()),
        static_cast<double>(source.bytes_read()) / static_cast<double>(cd),
        static_cast<double>(source.bytes_read()) / static_cast<double>(size));
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1
                       ? fs::path(argv[1])
                       : fs::temp_directory_path() / ("archives_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    floppy(dir);
    nested(dir);
    big_zip(dir);
    if (argc <= 1) fs::remove_all(dir);
    return 0;
}
