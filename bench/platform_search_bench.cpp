// The directory search against the host's own walkers, side by side on one
// warm tree: `find` printing type, size and time of every entry, a minimal
// readdir-plus-fstatat walk, and a breadth-first walk through find_first and
// find_next on a drive mapped to the tree (what the disk scan does, without
// the catalogue and the screen).
//
//   platform_search_bench TREE [ROUNDS] [dos]
//
// Make TREE with shared/tools/make-tree; run each walker ROUNDS times (3)
// and keep the best. With "dos" only the DOS walk runs (for a profiler).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/dos_services.h"
#include "platform/host_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Count {
    long entries = 0;
    long directories = 0;
    unsigned long long bytes = 0;
};

Count raw_walk(const std::string& root) {
    Count c;
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
        const std::string dir = std::move(queue.front());
        queue.pop_front();
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* d = fdopendir(fd);
        if (!d) {
            close(fd);
            continue;
        }
        ++c.directories;
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
                continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++c.entries;
            c.bytes += static_cast<unsigned long long>(st.st_size);
            if (S_ISDIR(st.st_mode)) queue.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    return c;
}

Count dos_walk() {
    using namespace talliver;
    Count c;
    std::deque<std::string> queue{""};
    dos::FindData found;
    while (!queue.empty()) {
        const std::string dir = std::move(queue.front());
        queue.pop_front();
        ++c.directories;
        const std::string pattern = "T:\\" + dir + (dir.empty() ? "" : "\\") + "*.*";
        for (int rc = dos::find_first(pattern, 0x37, found); rc == 0; rc = dos::find_next(found)) {
            if (found.name[0] == '.') continue;
            ++c.entries;
            c.bytes += found.size;
            if (found.attribute == 0x10)
                queue.push_back(dir.empty() ? found.name : dir + "\\" + found.name);
        }
    }
    return c;
}

template <typename F> double best_of(int rounds, F&& run) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string tree = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    talliver::dos::map_drive('T', tree);
    if (argc > 3 && std::string(argv[3]) == "dos") {
        Count dos;
        const double dos_s = best_of(rounds, [&] { dos = dos_walk(); });
        std::printf("find_first/find_next    %8.3f s  (%ld entries)\n", dos_s, dos.entries);
        return 0;
    }

    const std::string find_command = "find '" + tree + "' -printf '%y %s %T@ %p\\n' >/dev/null";
    const double find_s = best_of(rounds, [&] {
        if (std::system(find_command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
    });
    Count raw, dos;
    const double raw_s = best_of(rounds, [&] { raw = raw_walk(tree); });
    const double dos_s = best_of(rounds, [&] { dos = dos_walk(); });

    std::printf("tree %s: %ld entries, %ld directories on the host walk\n", tree.c_str(),
                raw.entries, raw.directories);
    std::printf("find -printf            %8.3f s\n", find_s);
    std::printf("readdir + fstatat walk  %8.3f s\n", raw_s);
    std::printf("find_first/find_next    %8.3f s  (%ld entries, %ld directories)\n", dos_s,
                dos.entries, dos.directories);
    std::printf("ratio to find %.2f, to the minimal walk %.2f\n", dos_s / find_s, dos_s / raw_s);
    return 0;
}
