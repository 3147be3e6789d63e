#pragma once
// Fixed-size record allocation for the catalogue: records come from blocks
// of a few thousand, so a million files cost one allocation per block rather
// than one per file, and a freed record goes back to a free list. Under
// AddressSanitizer a freed record is poisoned, so a freed record that stays
// reachable is still caught.

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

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
    static constexpr std::size_t BLOCK = 4096;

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
            if (used_in_block_ == BLOCK || blocks_.empty()) {
                // Left unfilled: each record is zero-filled as it is handed out.
                blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(BLOCK));
                used_in_block_ = 0;
            }
            record = reinterpret_cast<T*>(&blocks_.back()[used_in_block_++]);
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
        for (auto& block : blocks_) ASAN_UNPOISON_MEMORY_REGION(block.get(), sizeof(Slot) * BLOCK);
#endif
    }

private:
    struct alignas(T) Slot {
        unsigned char bytes[sizeof(T)];
    };
    static_assert(sizeof(T) >= sizeof(T*));
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::size_t used_in_block_ = 0;
    T* free_ = nullptr;
    std::size_t live_ = 0;
};

}  // namespace talliver
