#include "console/entry_engine.h"

#include "console/keys.h"

namespace talliver {

int entry_attr(const EntryField& field) {
    return scheme.*field.attr;
}

void draw_entry_field(const EntryField& field) {
    set_cursor(field.row, field.col);
    write_repeat('_', entry_attr(field), field.width);
    set_cursor(field.row, field.col);
}

void entry_put(EntryState& state, int ch, bool echo) {
    if (state.pos >= state.field->width) return;
    state.buffer[state.pos] = static_cast<char>(ch);
    if (echo) write_repeat(ch, entry_attr(*state.field), 1);
    ++state.pos;
}

namespace {

// No key is left: a typed entry that ENTER did not end is given up.
constexpr int NO_MORE_KEYS = -1;

template <typename NextKey>
EntryResult run_entry(const EntryField& field, char* buffer, NextKey next_key) {
    EntryState state{&field, buffer, 0};
    for (;;) {
        int key = next_key();
        if (key == NO_MORE_KEYS) return {EntryEnd::escape, state.pos};
        if (field.upper) key = upper_key(key);
        if (field.special) {
            KeyTaken taken = field.special(state, key);
            if (taken == KeyTaken::ends) return {EntryEnd::enter, state.pos};
            if (taken == KeyTaken::yes) {
                if (state.pos >= field.width) return {EntryEnd::full, state.pos};
                continue;
            }
        }
        if (field.editing && key == KEY_ENTER_CODE) return {EntryEnd::enter, state.pos};
        if (field.editing && key == KEY_ESC_CODE) return {EntryEnd::escape, state.pos};
        if (field.editing && key == KEY_BACKSPACE_CODE) {
            if (state.pos == 0) {
                ring_bell();
                continue;
            }
            --state.pos;
            buffer[state.pos] = field.cleared;
            step_back();
            write_repeat('_', entry_attr(field), 1);
            step_back();
            continue;
        }
        // Extended keys (0x100 and up) are never in a character set.
        if (key < EXTENDED_KEY && field.accepts && field.accepts(state, key)) {
            entry_put(state, key, /*echo=*/true);
            if (state.pos >= field.width) return {EntryEnd::full, state.pos};
            continue;
        }
        ring_bell();
    }
}

}  // namespace

EntryResult take_entry(const EntryField& field, char* buffer) {
    return run_entry(field, buffer, [] { return read_key(); });
}

EntryResult take_typed_entry(const EntryField& field, char* buffer, std::string_view keys,
                             std::size_t& used) {
    used = 0;
    bool enter_given = false;
    const EntryResult result = run_entry(field, buffer, [&] {
        if (used < keys.size()) return static_cast<int>(static_cast<unsigned char>(keys[used++]));
        if (enter_given) return NO_MORE_KEYS;
        enter_given = true;
        return KEY_ENTER_CODE;
    });
    return result;
}

}  // namespace talliver
