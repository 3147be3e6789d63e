// When the read-ahead adds a worker: for a tree read from the disk, soon and
// at every reading after; for a tree in the cache with a block or two
// evicted here and there, never; for a tree that turns cold part way, soon
// after it does.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/drives/host_prefetch.h"

namespace talliver::dos::host {
namespace {

TEST(ReadAheadGrowth, WorkersAreAddedWhileReadingsGoToTheDisk) {
    struct Case {
        const char* tree;
        std::function<bool(int)> from_disk;  // reading i went to the disk
        int readings;
        int first_growth_from, first_growth_to;  // -1: none
        int growths_at_least, growths_at_most;
    } cases[] = {
        {"cold throughout", [](int) { return true; }, 200, 7, 7, 193, 193},
        {"warm, one reading in 50 from the disk", [](int i) { return i % 50 == 49; }, 20000, -1, -1,
         0, 0},
        {"warm, one in 5", [](int i) { return i % 5 == 4; }, 20000, -1, -1, 0, 0},
        {"warm, then cold from reading 1000", [](int i) { return i >= 1000; }, 1200, 1000, 1032,
         150, 200},
        {"half from the disk", [](int i) { return i % 2 == 1; }, 1000, 7, 9, 450, 500},
    };
    for (const Case& c : cases) {
        DiskReadings readings;
        std::vector<int> grown;
        for (int i = 0; i < c.readings; ++i)
            if (readings.grow_after(c.from_disk(i))) grown.push_back(i);
        const int first = grown.empty() ? -1 : grown.front();
        EXPECT_GE(first, c.first_growth_from) << c.tree;
        EXPECT_LE(first, c.first_growth_to) << c.tree;
        EXPECT_GE(static_cast<int>(grown.size()), c.growths_at_least) << c.tree;
        EXPECT_LE(static_cast<int>(grown.size()), c.growths_at_most) << c.tree;
        // Only a reading that went to the disk adds a worker.
        for (const int i : grown) EXPECT_TRUE(c.from_disk(i)) << c.tree << " at " << i;
    }
}

}  // namespace
}  // namespace talliver::dos::host
