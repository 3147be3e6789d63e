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
    // Without echo the position advances but the cursor stays, so this suits a fill that ends the
    // entry at once.
    if (echo) write_repeat(ch, entry_attr(*state.field), 1);
    ++state.pos;
}

namespace {

// No key is left: a typed entry that ENTER did not end is given up.
constexpr int NO_MORE_KEYS = -1;

int keyboard_key() {
    return read_key();
}

// The common rules from wherever the entry stands, over the keys next_key
// gives.
template <typename NextKey> EntryResult run_entry(EntryState& state, NextKey next_key) {
    const EntryField& field = *state.field;
    char* buffer = state.buffer;
    for (;;) {
        int key = next_key();
        // Tested before the hook and the character set, so that the mark is never taken for a key.
        if (key == NO_MORE_KEYS) return {EntryEnd::escape, state.pos};
        if (field.upper) key = upper_key(key);
        if (field.special) {
            KeyTaken taken = field.special(state, key);
            if (taken == KeyTaken::ends) return {EntryEnd::enter, state.pos};
            if (taken == KeyTaken::yes) {
                // A hook may have filled the last position itself.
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
            // Back onto the erased character; the second step undoes the advance made by writing
            // the underscore.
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
    EntryState state{&field, buffer, 0};
    return run_entry(state, keyboard_key);
}

EntryResult take_typed_entry(const EntryField& field, char* buffer, std::string_view keys,
                             std::size_t& used) {
    used = 0;
    bool enter_given = false;
    EntryState state{&field, buffer, 0};
    return run_entry(state, [&] {
        // By way of unsigned char, a byte above 7Fh stays positive; FFh as a signed char would be
        // -1, the same as NO_MORE_KEYS.
        if (used < keys.size()) return static_cast<int>(static_cast<unsigned char>(keys[used++]));
        if (enter_given) return NO_MORE_KEYS;
        enter_given = true;
        return static_cast<int>(KEY_ENTER_CODE);
    });
}

EntryResult take_offered_entry(const EntryField& field, char* buffer, std::string_view offer,
                               const EntryWatch& watch) {
    offer = offer.substr(0, static_cast<std::size_t>(field.width));
    EntryState state{&field, buffer, 0};
    const auto watched_key = [&] {
        if (watch) watch(std::string_view(buffer, static_cast<std::size_t>(state.pos)));
        return keyboard_key();
    };
    if (offer.empty()) return run_entry(state, watched_key);
    write_text(offer, field.row, field.col, entry_attr(field));
    set_cursor(field.row, field.col);
    for (;;) {
        if (watch) watch(offer);
        int key = read_key();
        if (field.upper) key = upper_key(key);
        if (key == KEY_ENTER_CODE) {
            for (char c : offer) buffer[state.pos++] = c;
            return {EntryEnd::enter, state.pos};
        }
        if (key == KEY_ESC_CODE) return {EntryEnd::escape, 0};
        const bool typed = key < EXTENDED_KEY && field.accepts && field.accepts(state, key);
        if (typed || key == KEY_BACKSPACE_CODE) {
            draw_entry_field(field);
            if (typed) {
                entry_put(state, key, /*echo=*/true);
                if (state.pos >= field.width) return {EntryEnd::full, state.pos};
            }
            return run_entry(state, watched_key);
        }
        ring_bell();
    }
}

}  // namespace talliver
