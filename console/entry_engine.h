#pragma once
// The one engine behind every fixed-width entry field. A field is described by
// an EntryField record (where it stands, how wide it is, its attribute, its
// letters, its character set, what BACKSPACE leaves); the engine reads keys and
// applies the common rules:
//   - an accepted key is stored at the current position and echoed there;
//   - BACKSPACE clears the character before the position and puts the
//     underscore back (the bell at the first position);
//   - ENTER ends, ESC cancels (both ring the bell in a field without editing);
//   - filling the last position ends the entry as ENTER would;
//   - every other key rings the bell and changes nothing.
// A field with keys of its own (wildcards, the automatic full stop) gives a
// special hook that sees each key first. The engine never stores or echoes
// outside the field's width.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/screen.h"

namespace talliver {

struct EntryState;

enum class KeyTaken {
    no,    // not a special key: the common rules apply
    yes,   // handled; entry goes on (or ends if the last position is now filled)
    ends,  // handled; the entry ends as if ENTER had been pressed
};

struct EntryField {
    int row = 0;
    int col = 0;
    int width = 0;
    std::uint16_t ScreenScheme::*attr = &ScreenScheme::normal;  // underscores and echo
    bool upper = false;  // upper-case each key before any test
    bool (*accepts)(const EntryState& state, int key) = nullptr;
    char cleared = ' ';   // what BACKSPACE leaves in the buffer: ' ' or '\0'
    bool editing = true;  // false: BACKSPACE, ENTER and ESC are refused keys
    KeyTaken (*special)(EntryState& state, int key) = nullptr;
};

// The entry under way: the buffer holds at least width characters.
struct EntryState {
    const EntryField* field;
    char* buffer;
    int pos = 0;  // 0-based current position
};

enum class EntryEnd { enter, escape, full };

struct EntryResult {
    EntryEnd end;
    int length;  // the position at the end: characters before the cursor
};

// Writes the field's underscores in its attribute and puts the cursor on the
// first one.
void draw_entry_field(const EntryField& field);
// Runs the entry from the first position; the caller has drawn the field (the
// cursor on its first underscore) and prepared the buffer.
EntryResult take_entry(const EntryField& field, char* buffer);
// The same, for a field with the editing keys and no special hook, with a
// value offered in it (at most its width, characters it accepts): the offer stands in place of the
// underscores, the cursor on its first character. ENTER takes the offer as if it had been typed;
// the first character typed replaces it, and BACKSPACE clears it, the entry then going on by the
// common rules; ESC cancels.
// watch, when given, sees the entry's text (the offer while it stands,
// else what was typed so far) before every key is read, so that a dialog
// can say what that text would do.
using EntryWatch = std::function<void(std::string_view text)>;
EntryResult take_offered_entry(const EntryField& field, char* buffer, std::string_view offer,
                               const EntryWatch& watch = {});
// The same rules over keys given as text in place of the keyboard, so that
// a command's pattern means what the same keys typed into the field mean:
// each character is one key, and ENTER follows the last. used: how many of
// the characters the entry took before it ended (fewer than the text holds
// when the field filled up, or a key such as "*" ended it, first).
EntryResult take_typed_entry(const EntryField& field, char* buffer, std::string_view keys,
                             std::size_t& used);
// For special hooks: stores ch at the current position, echoes it at the
// cursor when echo is set, and advances. Does nothing at the end of the field.
void entry_put(EntryState& state, int ch, bool echo);
int entry_attr(const EntryField& field);

}  // namespace talliver
