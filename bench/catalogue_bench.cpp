// Inserting into the catalogue: 100,000 files into one directory in random
// order, and a disk of 20,000 directories placed into a catalogue of 100,000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "store/catalogue.h"

using namespace talliver;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Gives twelve characters: a base of one to eight, filled with spaces to eight, then a dot and
// three more. The modulus leaves out the terminator of chars.
static std::string random_name(std::mt19937& rng) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789_";
    std::string base, ext;
    int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) base += chars[rng() % (sizeof chars - 1)];
    for (int i = 0; i < 3; ++i) ext += chars[rng() % (sizeof chars - 1)];
    base.resize(8, ' ');
    return base + "." + ext;
}

int main() {
    // A fixed seed, so that every run draws the same names and its times can be compared with
    // earlier ones.
    std::mt19937 rng(1);
    {
        Inventory inventory;
        DiskEntry* disk = inventory.make_disk_entry();
        append_disk_entry(inventory, disk);
        std::vector<FileEntry> files(100000);
        // Names are drawn before the clock starts. copy() adds no terminator; the byte after the
        // twelve stays as the vector initialised it.
        for (auto& f : files) random_name(rng).copy(f.file_name, 12);
        auto t = Clock::now();
        bool first = true;
        for (auto& f : files) {
            insert_file(inventory, f, first, disk);
            first = false;
        }
        std::printf("insert_file: 100,000 random names into one directory: %.3f s\n",
                    seconds_since(t));
    }
    {
        Inventory inventory;
        std::vector<std::string> disks;
        for (int i = 0; i < 5000; ++i) {
            char name[16];
            // Even numbers from 0 to 9998, which leaves a gap after each disk for a new name. The
            // text is eleven characters, the length copied below.
            std::snprintf(name, sizeof name, "DISK%05d  ", i * 2);
            disks.push_back(name);
        }
        for (auto& name : disks)
            for (int s = 0; s < 20; ++s) {
                DiskEntry* d = inventory.make_disk_entry();
                name.copy(d->disk_name, 11);
                std::snprintf(d->subdir, sizeof d->subdir, s == 0 ? " " : "SUB%02d", s);
                append_disk_entry(inventory, d);
            }
        auto t = Clock::now();
        // DISK04999 is odd, so it is new to the catalogue and falls between DISK04998 and
        // DISK05000, about halfway through. Its subdirectories come in random order and may
        // repeat; the time includes making and naming the entries.
        for (int s = 0; s < 20000; ++s) {
            DiskEntry* d = inventory.make_disk_entry();
            std::string("DISK04999  ").copy(d->disk_name, 11);
            std::snprintf(d->subdir, sizeof d->subdir, s == 0 ? " " : "DIR%06u\\X",
                          static_cast<unsigned>(rng() % 1000000));
            place_disk_entry(inventory, d);
        }
        std::printf("place_disk_entry: 20,000 directories into a catalogue of 100,000: %.3f s\n",
                    seconds_since(t));
    }
}
