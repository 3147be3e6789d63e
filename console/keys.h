#pragma once
// Key codes as read_key delivers them: an ordinary key gives its character
// code (1 to 255), an extended key 0x100 plus its PC scan code.
//
// Translation units that include curses.h must not include this header: curses
// defines KEY_UP and KEY_DOWN as macros.

#include "console/ascii_case.h"

namespace talliver {

inline constexpr int KEY_BACKSPACE_CODE = 8;
inline constexpr int KEY_TAB_CODE = 9;
inline constexpr int KEY_ENTER_CODE = 13;
inline constexpr int KEY_ESC_CODE = 27;

inline constexpr int EXTENDED_KEY = 0x100;
inline constexpr int KEY_F1 = 0x13B;  // F1 to F10: 0x13B to 0x144
inline constexpr int KEY_F10 = 0x144;
inline constexpr int KEY_HOME_CODE = 0x147;
inline constexpr int KEY_UP = 0x148;
inline constexpr int KEY_PGUP = 0x149;
inline constexpr int KEY_LEFT_CODE = 0x14B;
inline constexpr int KEY_RIGHT_CODE = 0x14D;
inline constexpr int KEY_END_CODE = 0x14F;
inline constexpr int KEY_DOWN = 0x150;
inline constexpr int KEY_PGDN = 0x151;
inline constexpr int KEY_INS = 0x152;
inline constexpr int KEY_DEL = 0x153;
inline constexpr int KEY_F11 = 0x185;
inline constexpr int KEY_F12 = 0x186;

// A key code under the one case rule: a plain key "a" to "z" as "A" to
// "Z", every other code (extended keys included) as it is.
constexpr int upper_key(int key) {
    return is_ascii_lower(key) ? ascii_upper(static_cast<unsigned char>(key)) : key;
}

}  // namespace talliver
