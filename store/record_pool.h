#pragma once
// Fixed-size record allocation for the catalogue: records come from blocks,
// so a million files cost one allocation per block rather than one per file,
// and a freed record goes back to a free list. The first block holds a few
// thousand records and each next one twice as many, up to blocks of
// megabytes, which come in huge pages (dos::allocate_block): a load of a
// million records then takes a few dozen page faults instead of tens of
// thousands, and gives its memory back in a few unmappings. Under
// AddressSanitizer a freed record is poisoned, so a freed record that stays
// reachable is still caught.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "console/dos_services.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALLIVER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLIVER_ASAN 1
#endif
#endif
#ifdef TALLIVER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace talliver {

template <typename T> class RecordPool {
public:
    static constexpr std::size_t FIRST_BLOCK = 4096;
    // Whole huge pages' worth: 8 MB of records.
    static constexpr std::size_t LARGEST_BLOCK = (std::size_t{8} << 20) / sizeof(T);

    // A zero-filled record.
    T* allocate() {
        T* record;
        if (free_) {
            record = free_;
#ifdef TALLIVER_ASAN
            ASAN_UNPOISON_MEMORY_REGION(record, sizeof(T));
#endif
            std::memcpy(&free_, static_cast<const void*>(record), sizeof free_);
        } else {
            if (used_in_block_ == block_records_ || blocks_.empty()) {
                std::size_t records =
                    blocks_.empty() ? FIRST_BLOCK : std::min(2 * block_records_, LARGEST_BLOCK);
                // A block of megabytes is held in whole units: fill the last one too.
                // One past half a unit is made two whole units, so that it comes in
                // huge pages: the records of a scan of a hundred thousand files then
                // take a few faults there instead of a thousand on small pages, and
                // the pages touched are the same, whole huge pages once filled.
                std::size_t units =
                    (records * sizeof(Slot) + dos::BLOCK_UNIT - 1) / dos::BLOCK_UNIT;
                if (records * sizeof(Slot) > dos::BLOCK_UNIT / 2)
                    units = std::max<std::size_t>(units, 2);
                if (units >= 2) records = units * dos::BLOCK_UNIT / sizeof(Slot);
                // Left unfilled: each record is zero-filled as it is handed out.
                dos::MemoryBlock block = dos::allocate_block(records * sizeof(Slot));
                if (!block) throw std::bad_alloc();
                blocks_.push_back(std::move(block));
                block_records_ = records;
                used_in_block_ = 0;
            }
            record = reinterpret_cast<T*>(blocks_.back().data() + sizeof(Slot) * used_in_block_++);
        }
        std::memset(static_cast<void*>(record), 0, sizeof(T));
        ++live_;
        return record;
    }

    void release(T* record) {
        std::memcpy(static_cast<void*>(record), &free_, sizeof free_);
        free_ = record;
#ifdef TALLIVER_ASAN
        ASAN_POISON_MEMORY_REGION(record, sizeof(T));
#endif
        --live_;
    }

    std::size_t live() const {
        return live_;
    }

    ~RecordPool() {
#ifdef TALLIVER_ASAN
        for (auto& block : blocks_) ASAN_UNPOISON_MEMORY_REGION(block.data(), block.size());
#endif
    }

private:
    struct alignas(T) Slot {
        unsigned char bytes[sizeof(T)];
    };
    static_assert(sizeof(T) >= sizeof(T*));
    std::vector<dos::MemoryBlock> blocks_;
    std::size_t block_records_ = 0;  // the last block's
    std::size_t used_in_block_ = 0;
    T* free_ = nullptr;
    std::size_t live_ = 0;
};

}  // namespace talliver
