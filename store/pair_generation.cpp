#include "store/pair_generation.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace talliver {

struct ByteHasher::State {
    XXH3_state_t xxh;
};

ByteHasher::ByteHasher() : state_(std::make_unique<State>()) {
    XXH3_64bits_reset(&state_->xxh);
}

ByteHasher::~ByteHasher() = default;

void ByteHasher::add(const void* bytes, std::size_t count) {
    XXH3_64bits_update(&state_->xxh, bytes, count);
    length_ += count;
}

std::uint64_t ByteHasher::digest() const {
    return XXH3_64bits_digest(&state_->xxh);
}

std::uint64_t pair_generation(const ByteHasher& file_inv, const ByteHasher& disk_inv) {
    // The lengths go in too: an empty pair and a pair of empty files
    // elsewhere are one catalogue, but a pair cut short is not the same.
    const std::uint64_t parts[4] = {file_inv.digest(), file_inv.length(), disk_inv.digest(),
                                    disk_inv.length()};
    return XXH3_64bits(parts, sizeof parts);
}

}  // namespace talliver
