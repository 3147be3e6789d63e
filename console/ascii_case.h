#pragma once
// The program's one case rule: "a" to "z" are "A" to "Z", and every other byte
// (digits, punctuation, code page 437 letters above 7Fh) stays as it is, as
// DOS folds names. Names, patterns, keys and disk images all fold through it.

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

// The text folded by the same rule: the key of a name, a path or a disk name
// that letter case must not tell apart.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

}  // namespace talliver
