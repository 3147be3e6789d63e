#pragma once
// The program's one case rule: "a" to "z" are "A" to "Z", and every other byte
// (digits, punctuation, code page 437 letters above 7Fh) stays as it is, as
// DOS folds names. Names, patterns, keys and disk images all fold through it.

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

}  // namespace talliver
