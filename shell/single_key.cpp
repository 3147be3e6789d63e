/*
 * Both questions block until an accepted key arrives, so callers get an upper-case answer and need
 * no check for ESC or a wrong letter.
 */
#include "shell/single_key.h"

#include "console/keys.h"
#include "console/screen.h"

namespace talliver {

char read_letter_between(char low, char high) {
    for (;;) {
        const int key = upper_key(read_key());
        if (key >= low && key <= high) return static_cast<char>(key);
        ring_bell();
    }
}

char read_yes_no() {
    for (;;) {
        const int key = upper_key(read_key());
        if (key == 'Y' || key == 'N') return static_cast<char>(key);
        ring_bell();
    }
}

}  // namespace talliver
