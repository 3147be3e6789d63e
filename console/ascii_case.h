#pragma once
// The program's one case rule: "a" to "z" are "A" to "Z", and every other byte
// (digits, punctuation, code page 437 letters above 7Fh) stays as it is, as
// DOS folds names. Names, patterns, keys and disk images all fold through it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talliver {

constexpr bool is_ascii_lower(int c) {
    return c >= 'a' && c <= 'z';
}

constexpr unsigned char ascii_upper(unsigned char c) {
    return is_ascii_lower(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr char ascii_upper(char c) {
    return static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
}

// Eight bytes folded by the same rule at once, each byte apart: from the low
// seven bits of each, adding 1Fh sets the top bit from "a" on and adding 05h
// from "{" on (neither carries into the next byte); a byte with its own top
// bit set is left alone.
constexpr std::uint64_t ascii_upper_bytes(std::uint64_t bytes) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    const std::uint64_t x = bytes & low7;
    const std::uint64_t lower =
        (x + 0x1F1F1F1F1F1F1F1Full) & ~(x + 0x0505050505050505ull) & ~bytes & high;
    return bytes - (lower >> 2);
}

// The text folded by the same rule: the key of a name, a path or a disk name
// that letter case must not tell apart.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// Two texts that the same rule makes one: names, paths and disk names that
// differ in letter case alone.
inline bool ascii_same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace talliver
