#pragma once
// The stored records' short text fields taken eight bytes at a time: a
// million records make a byte loop per field the load's largest cost. Words
// are read little-endian, so byte i of the text is bits 8i to 8i+7. Each word
// is read straight from the text into a register: a copy through memory
// would make every load wait for the stores before it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/ascii_case.h"

namespace talliver {

static_assert(std::endian::native == std::endian::little,
              "the packed text fields are read as little-endian words");

// Text from the first zero byte of word on cleared, and ended set, when word
// holds a zero byte. Subtracting one from each byte borrows through the first
// zero byte: it is flagged exactly (bytes above it may be flagged too, never
// one below it).
constexpr std::uint64_t cut_at_terminator(std::uint64_t word, bool& ended) {
    const std::uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    if (!zeros) return word;
    ended = true;
    const int kept_bits = std::countr_zero(zeros) & ~7;
    return kept_bits ? word & (~std::uint64_t{0} >> (64 - kept_bits)) : 0;
}

// Exactly the first R bytes at text (R <= 8), the rest of the word zero.
template <std::size_t R> [[gnu::always_inline]] inline std::uint64_t read_bytes(const char* text) {
    if constexpr (R == 0) {
        return 0;
    } else if constexpr (R == 8) {
        std::uint64_t word;
        std::memcpy(&word, text, 8);
        return word;
    } else if constexpr (R >= 4) {
        std::uint32_t low;
        std::memcpy(&low, text, 4);
        return low | read_bytes<R - 4>(text + 4) << 32;
    } else if constexpr (R >= 2) {
        std::uint16_t low;
        std::memcpy(&low, text, 2);
        return low | read_bytes<R - 2>(text + 2) << 16;
    } else {
        return static_cast<unsigned char>(*text);
    }
}

// Word K of the first COUNT bytes of text: a word cut short by COUNT is read
// as the last eight bytes before COUNT, shifted down, where there are eight.
template <std::size_t COUNT, std::size_t K>
[[gnu::always_inline]] inline std::uint64_t text_word(const char* text) {
    constexpr std::size_t begin = 8 * K;
    constexpr std::size_t bytes = COUNT > begin ? std::min<std::size_t>(8, COUNT - begin) : 0;
    if constexpr (bytes == 8 || bytes == 0 || COUNT < 8)
        return read_bytes<bytes>(text + begin);
    else
        return read_bytes<8>(text + COUNT - 8) >> (8 * (8 - bytes));
}

// The first COUNT bytes of text as words, zero from the text's first zero
// byte on and after COUNT.
template <std::size_t COUNT, std::size_t N>
[[gnu::always_inline]] inline void load_text_words(std::uint64_t (&words)[N], const char* text) {
    static_assert(COUNT <= 8 * N);
    bool ended = false;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((words[K] = ended ? 0 : cut_at_terminator(text_word<COUNT, K>(text), ended)), ...);
    }
    (std::make_index_sequence<N>{});
}

// A name of up to 12 bytes (a record's name field, whose 13th byte is its
// terminator) as an ordered key: upper-cased and packed big-endian, so two
// integer compares give compare_nocase's order.
struct NameOrderKey {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    bool operator<(const NameOrderKey& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
};

[[gnu::always_inline]] inline NameOrderKey name_order_key(const char* name) {
    std::uint64_t words[2];
    load_text_words<12>(words, name);
    return {__builtin_bswap64(ascii_upper_bytes(words[0])),
            __builtin_bswap64(ascii_upper_bytes(words[1]))};
}

}  // namespace talliver
