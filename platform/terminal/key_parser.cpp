// Implements platform/terminal/key_parser.h.
#include "platform/terminal/key_parser.h"

#include <algorithm>
#include <array>

#include "console/keys.h"
#include "platform/terminal/cp437.h"

namespace talliver {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr int NO_KEY = 0;  // a sequence understood but meaning no PC key
// Ctrl-2 (Ctrl-@, Ctrl-Space) sends NUL; the PC gives it as extended scan code 3,
// since a plain 0 announces an extended key.
constexpr int CTRL_2_KEY = EXTENDED_KEY + 3;
// Longer than any real key sequence: whatever follows up to its final byte is
// swallowed without being kept.
constexpr std::size_t MAX_SEQUENCE = 32;

constexpr std::array<TerminfoKey, 22> TERMINFO_KEYS{{
    {"kcuu1", KEY_UP},         {"kcud1", KEY_DOWN},      {"kcub1", KEY_LEFT_CODE},
    {"kcuf1", KEY_RIGHT_CODE}, {"khome", KEY_HOME_CODE}, {"kend", KEY_END_CODE},
    {"kpp", KEY_PGUP},         {"knp", KEY_PGDN},        {"kich1", KEY_INS},
    {"kdch1", KEY_DEL},        {"kf1", KEY_F1},          {"kf2", KEY_F1 + 1},
    {"kf3", KEY_F1 + 2},       {"kf4", KEY_F1 + 3},      {"kf5", KEY_F1 + 4},
    {"kf6", KEY_F1 + 5},       {"kf7", KEY_F1 + 6},      {"kf8", KEY_F1 + 7},
    {"kf9", KEY_F1 + 8},       {"kf10", KEY_F10},        {"kf11", KEY_F11},
    {"kf12", KEY_F12},
}};

enum class Scan { incomplete, done };

struct ScanResult {
    Scan state = Scan::incomplete;
    int key = NO_KEY;
    std::size_t used = 0;  // bytes of the sequence; the rest is fed again
};

ScanResult done(int key, std::size_t used) {
    return {Scan::done, key, used};
}

bool is_final(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// The "CSI n ~" family of VT220 and xterm; rxvt ends the same numbers with $, ^ or @
// for its modifiers.
constexpr std::array<int, 25> TILDE_KEYS{
    NO_KEY,        KEY_HOME_CODE, KEY_INS, KEY_DEL,    KEY_END_CODE, KEY_PGUP,   KEY_PGDN,
    KEY_HOME_CODE, KEY_END_CODE,  NO_KEY,  NO_KEY,     KEY_F1,       KEY_F1 + 1, KEY_F1 + 2,
    KEY_F1 + 3,    KEY_F1 + 4,    NO_KEY,  KEY_F1 + 5, KEY_F1 + 6,   KEY_F1 + 7, KEY_F1 + 8,
    KEY_F10,       NO_KEY,        KEY_F11, KEY_F12,
};

int tilde_key(int n) {
    return n >= 0 && n < static_cast<int>(TILDE_KEYS.size())
               ? TILDE_KEYS[static_cast<std::size_t>(n)]
               : NO_KEY;
}

// Keys shared by the CSI and SS3 forms (modifier parameters ignored).
int cursor_key(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A':
        return KEY_UP;
    case 'B':
        return KEY_DOWN;
    case 'C':
        return KEY_RIGHT_CODE;
    case 'D':
        return KEY_LEFT_CODE;
    case 'H':
        return KEY_HOME_CODE;
    case 'F':
        return KEY_END_CODE;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return KEY_F1 + (final_byte - 'P');
    default:
        return NO_KEY;
    }
}

int csi_key(std::string_view params, bool intermediates, std::uint8_t final_byte) {
    if (intermediates) return NO_KEY;
    if (!params.empty() && params[0] >= '<' && params[0] <= '?') return NO_KEY;  // private
    int n = -1;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        n = (n < 0 ? 0 : n) * 10 + (c - '0');
        if (n > 1000) return NO_KEY;
    }
    switch (final_byte) {
    case '~':
    case '^':
    case '@':
    case '$':
        return tilde_key(n);
    // rxvt's shifted cursor keys
    case 'a':
        return KEY_UP;
    case 'b':
        return KEY_DOWN;
    case 'c':
        return KEY_RIGHT_CODE;
    case 'd':
        return KEY_LEFT_CODE;
    default:
        return cursor_key(final_byte);
    }
}

int ss3_key(std::uint8_t final_byte) {
    // The keypad in application mode sends its keys as SS3 too.
    static constexpr std::string_view KEYPAD = "*+,-./0123456789";
    if (final_byte >= 'j' && final_byte <= 'y') return KEYPAD[final_byte - 'j'];
    if (final_byte == 'M') return KEY_ENTER_CODE;
    if (final_byte == 'X') return '=';
    return cursor_key(final_byte);
}

ScanResult scan_csi(std::string_view seq) {
    if (seq.size() < 3) return {};
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (seq[2] == '[') {
        if (seq.size() < 4) return {};
        auto b = static_cast<std::uint8_t>(seq[3]);
        if (b >= 'A' && b <= 'E') return done(KEY_F1 + (b - 'A'), 4);
        return is_final(b) ? done(NO_KEY, 4) : done(NO_KEY, 3);
    }
    bool intermediates = false;
    for (std::size_t i = 2; i < seq.size(); ++i) {
        auto b = static_cast<std::uint8_t>(seq[i]);
        bool rxvt_dollar = b == '$' && !intermediates;
        if (is_final(b) || rxvt_dollar)
            return done(csi_key(seq.substr(2, i - 2), intermediates, b), i + 1);
        if (b >= 0x20 && b <= 0x2F) {
            intermediates = true;
        } else if (b < 0x20 || b > 0x3F) {
            return done(NO_KEY, i);  // not part of a sequence: the byte stands alone
        }
    }
    return {};
}

ScanResult scan_ss3(std::string_view seq) {
    for (std::size_t i = 2; i < seq.size(); ++i) {
        auto b = static_cast<std::uint8_t>(seq[i]);
        if (is_final(b)) return done(ss3_key(b), i + 1);
        if (!((b >= '0' && b <= '9') || b == ';')) return done(NO_KEY, i);
    }
    return {};
}

ScanResult scan_escape(std::string_view seq) {
    if (seq.size() < 2) return {};
    if (seq[1] == '[') return scan_csi(seq);
    if (seq[1] == 'O') return scan_ss3(seq);
    // ESC before anything else is the ESC key and then that key, so that keys
    // typed ahead while the program is busy are all kept.
    return done(KEY_ESC_CODE, 1);
}

int plain_key(std::uint8_t b) {
    switch (b) {
    case 0x00:
        return CTRL_2_KEY;
    case 0x08:
    case 0x7F:
        return KEY_BACKSPACE_CODE;
    case 0x0A:
    case 0x0D:
        return KEY_ENTER_CODE;
    default:
        return b;
    }
}

}  // namespace

std::span<const TerminfoKey> terminfo_keys() {
    return TERMINFO_KEYS;
}

void KeyParser::add_sequence(std::string_view bytes, int key) {
    if (bytes.size() < 2 || bytes.size() >= MAX_SEQUENCE || bytes[0] != ESC) return;
    auto same = std::find_if(known_.begin(), known_.end(),
                             [&](const Sequence& s) { return s.bytes == bytes; });
    if (same != known_.end())
        same->key = key;
    else
        known_.push_back({std::string(bytes), key});
}

void KeyParser::feed(std::span<const std::uint8_t> bytes, std::vector<int>& keys) {
    for (std::uint8_t b : bytes) feed(b, keys);
}

void KeyParser::feed(std::uint8_t byte, std::vector<int>& keys) {
    if (skipping_) {
        if (byte >= 0x20 && byte <= 0x7E) {
            skipping_ = !is_final(byte);
            return;
        }
        skipping_ = false;
    }
    if (utf8_left_ > 0) {
        feed_utf8(byte, keys);
        return;
    }
    if (!pending_.empty()) {
        pending_ += static_cast<char>(byte);
        feed_pending(keys);
        return;
    }
    if (byte == ESC) {
        pending_.assign(1, static_cast<char>(ESC));
    } else if (byte < 0x80) {
        keys.push_back(plain_key(byte));
    } else if (utf8_) {
        feed_utf8(byte, keys);
    } else {
        keys.push_back(REFUSED_KEY);
    }
}

void KeyParser::flush(std::vector<int>& keys) {
    skipping_ = false;
    if (utf8_left_ > 0) {
        utf8_left_ = 0;
        keys.push_back(REFUSED_KEY);
    }
    if (pending_.empty()) return;
    int key = known_key();
    if (key != NO_KEY)
        keys.push_back(key);
    else if (pending_.size() == 1)
        keys.push_back(KEY_ESC_CODE);
    // An incomplete sequence is dropped rather than shown as characters.
    pending_.clear();
}

bool KeyParser::known_prefix() const {
    return std::any_of(known_.begin(), known_.end(), [&](const Sequence& s) {
        return s.bytes.size() > pending_.size() && s.bytes.starts_with(pending_);
    });
}

int KeyParser::known_key() const {
    for (const Sequence& s : known_)
        if (s.bytes == pending_) return s.key;
    return NO_KEY;
}

void KeyParser::feed_pending(std::vector<int>& keys) {
    if (known_prefix()) return;
    int known = known_key();
    if (known != NO_KEY) {
        keys.push_back(known);
        pending_.clear();
        return;
    }
    ScanResult r = scan_escape(pending_);
    if (r.state == Scan::incomplete) {
        if (pending_.size() >= MAX_SEQUENCE) {
            pending_.clear();
            skipping_ = true;
        }
        return;
    }
    if (r.key != NO_KEY) keys.push_back(r.key);
    std::string rest = pending_.substr(r.used);
    pending_.clear();
    for (char c : rest) feed(static_cast<std::uint8_t>(c), keys);
}

void KeyParser::feed_utf8(std::uint8_t byte, std::vector<int>& keys) {
    if (utf8_left_ == 0) {
        utf8_lower_ = 0x80;
        utf8_upper_ = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            utf8_left_ = 1;
            code_point_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            utf8_left_ = 2;
            code_point_ = byte & 0x0F;
            if (byte == 0xE0) utf8_lower_ = 0xA0;  // no overlong forms
            if (byte == 0xED) utf8_upper_ = 0x9F;  // no surrogates
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            utf8_left_ = 3;
            code_point_ = byte & 0x07;
            if (byte == 0xF0) utf8_lower_ = 0x90;
            if (byte == 0xF4) utf8_upper_ = 0x8F;  // nothing above U+10FFFF
        } else {
            keys.push_back(REFUSED_KEY);
        }
        return;
    }
    if (byte < utf8_lower_ || byte > utf8_upper_) {
        // The character broke off: refuse it and take the byte on its own.
        utf8_left_ = 0;
        keys.push_back(REFUSED_KEY);
        feed(byte, keys);
        return;
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    utf8_lower_ = 0x80;
    utf8_upper_ = 0xBF;
    if (--utf8_left_ == 0) {
        int ch = unicode_to_cp437(code_point_);
        keys.push_back(ch >= 0 ? ch : REFUSED_KEY);
    }
}

}  // namespace talliver
