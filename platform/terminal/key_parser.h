#pragma once
// Turns the bytes a terminal sends into PC key codes (see console/keys.h):
// plain characters, the control keys, the escape sequences of xterm, VT100/220,
// rxvt and the Linux console (CSI and SS3 forms, modifiers ignored), and UTF-8.
// Pure: bytes in, codes out; the caller owns the clock and the terminal.
//
// Use: feed() every byte as it arrives and take the keys it appends. While
// pending() is true the bytes so far may still grow into a longer sequence;
// when no further byte comes within the escape delay, call flush(): a lone ESC
// then gives the ESC key at once, an incomplete sequence is dropped.
//
// What the parser never lets through as characters: unknown escape sequences
// (swallowed whole) and bytes that are not a character of code page 437
// (malformed UTF-8, or a character the code page does not have). The latter
// give REFUSED_KEY, which the terminal answers with the bell, as any dialog
// answers a key it refuses; it never reaches the program as a key.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talliver {

inline constexpr int REFUSED_KEY = -1;

// The terminfo key capabilities the terminal may describe, with their codes.
struct TerminfoKey {
    const char* capability;  // "kcuu1", "kf1", ...
    int key;
};
std::span<const TerminfoKey> terminfo_keys();

class KeyParser {
public:
    // utf8: the terminal sends UTF-8; otherwise every byte from 0x80 up is refused,
    // since the parser cannot know the terminal's 8-bit character set.
    explicit KeyParser(bool utf8 = true) : utf8_(utf8) {}

    // Teaches the parser one more sequence (from the terminal's own description).
    // Only sequences that start with ESC and have more than one byte are taken;
    // they win over the built-in forms.
    void add_sequence(std::string_view bytes, int key);

    void feed(std::uint8_t byte, std::vector<int>& keys);
    void feed(std::span<const std::uint8_t> bytes, std::vector<int>& keys);
    void flush(std::vector<int>& keys);
    bool pending() const { return !pending_.empty() || skipping_; }

private:
    void feed_pending(std::vector<int>& keys);
    void feed_utf8(std::uint8_t byte, std::vector<int>& keys);
    bool known_prefix() const;
    int known_key() const;

    struct Sequence {
        std::string bytes;
        int key;
    };
    std::vector<Sequence> known_;
    std::string pending_;    // an escape sequence so far, starting with ESC
    bool skipping_ = false;  // inside an overlong sequence, up to its final byte
    bool utf8_;
    char32_t code_point_ = 0;
    int utf8_left_ = 0;               // continuation bytes still expected
    std::uint8_t utf8_lower_ = 0x80;  // range of the next continuation byte
    std::uint8_t utf8_upper_ = 0xBF;
};

}  // namespace talliver
