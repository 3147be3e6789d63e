#pragma once
// The generation of a stored pair: one 64-bit figure for the bytes of
// FILE-INV.TLV and DISK-INV.TLV together, taken while the save writes them
// and while the load reads them. The pair has no header to carry a number,
// so a file beside it (FULL-INV.TLV, a search index) names the pair it
// belongs to by this figure: a pair written since by anything else (an
// earlier version, a hand-made file) has another one, and the file beside
// it is then not used.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace talliver {

// The hash of one file's bytes, fed in the order they stand.
class ByteHasher {
public:
    ByteHasher();
    ~ByteHasher();
    ByteHasher(const ByteHasher&) = delete;
    ByteHasher& operator=(const ByteHasher&) = delete;

    void add(const void* bytes, std::size_t count);
    std::uint64_t digest() const;
    std::uint64_t length() const { return length_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::uint64_t length_ = 0;
};

std::uint64_t pair_generation(const ByteHasher& file_inv, const ByteHasher& disk_inv);

}  // namespace talliver
