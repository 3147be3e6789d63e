// The catalogue's record pool across its block sizes: small heap blocks, the
// first block of whole huge pages and the largest blocks. Every record must be
// zero-filled, aligned, apart from every other live record, and a released
// record must come back before fresh memory is used.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "store/record_pool.h"

namespace {

template <std::size_t N> struct alignas(8) Record { unsigned char bytes[N]; };

template <typename T> void check_pool(std::size_t count) {
    talliver::RecordPool<T> pool;
    std::vector<T*> records;
    std::unordered_set<std::uintptr_t> seen;
    const T zero{};
    for (std::size_t i = 0; i < count; ++i) {
        T* r = pool.allocate();
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(r) % alignof(T), 0u) << i;
        ASSERT_EQ(std::memcmp(r, &zero, sizeof(T)), 0) << "record " << i << " not zero-filled";
        // Filled whole, so that a record that overlaps another is seen.
        std::memset(r->bytes, static_cast<int>(i % 251 + 1), sizeof r->bytes);
        ASSERT_TRUE(seen.insert(reinterpret_cast<std::uintptr_t>(r)).second) << i;
        records.push_back(r);
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < sizeof(T); b += sizeof(T) / 4 + 1)
            ASSERT_EQ(records[i]->bytes[b], static_cast<unsigned char>(i % 251 + 1))
                << "record " << i << " overwritten";
    EXPECT_EQ(pool.live(), count);

    // Released records come back first, zero-filled again.
    std::unordered_set<std::uintptr_t> released;
    for (std::size_t i = 0; i < count; i += 97) {
        pool.release(records[i]);
        released.insert(reinterpret_cast<std::uintptr_t>(records[i]));
    }
    const std::size_t back = released.size();
    for (std::size_t i = 0; i < back; ++i) {
        T* r = pool.allocate();
        EXPECT_EQ(released.erase(reinterpret_cast<std::uintptr_t>(r)), 1u);
        EXPECT_EQ(std::memcmp(r, &zero, sizeof(T)), 0);
    }
    EXPECT_EQ(pool.live(), count);
}

TEST(RecordPool, RecordsAreZeroAlignedAndApartAcrossEveryBlockSize) {
    // Enough records of each size to pass the small blocks, the block made two
    // whole huge pages, and at least one of the largest.
    check_pool<Record<56>>(400'000);
    check_pool<Record<24>>(800'000);
    check_pool<Record<200>>(120'000);
}

}  // namespace
