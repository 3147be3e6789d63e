#include "console/entry_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/ascii_case.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/prompts.h"
#include "console/screen.h"

namespace talliver {

// The ranges take in "#" to ")", "@" to "Z" and "^" to "}", so lower-case letters pass. The full
// stop, "?" and "*" are refused here, which leaves their meaning to the pattern fields, and so is
// everything above 7Dh.
bool is_name_char(int ch) {
    return ch == ' ' || ch == '!' || (ch >= 0x23 && ch <= 0x29) || ch == '-' ||
           (ch >= '0' && ch <= '9') || ch == '<' || ch == '>' || (ch >= 0x40 && ch <= 0x5A) ||
           (ch >= 0x5E && ch <= 0x7D);
}
// The full stop is still refused: "C:\DATA" can be typed, "C:\DATA.X" cannot.
bool is_path_char(int ch) {
    return is_name_char(ch) || ch == ':' || ch == '\\';
}

namespace {

constexpr std::string_view WILDCARD_CAPTION = "Wildcards ? and * are optional";
constexpr int FILE_NAME_PART = 8;  // positions 0 to 7; the full stop stands at 8
constexpr int FILE_STOP = 8;

bool accepts_name(const EntryState&, int key) {
    return is_name_char(key);
}
bool accepts_path(const EntryState&, int key) {
    return is_path_char(key);
}
bool accepts_pattern(const EntryState&, int key) {
    return is_name_char(key) || key == '?';
}

// "*" turns the rest of the disk-name pattern into "?" and ends it.
KeyTaken disk_pattern_key(EntryState& state, int key) {
    if (key != '*') return KeyTaken::no;
    while (state.pos < state.field->width) entry_put(state, '?', /*echo=*/true);
    return KeyTaken::ends;
}

// Does nothing once the position is at the full stop or beyond.
void fill_file_name_part(EntryState& state, int ch) {
    while (state.pos < FILE_NAME_PART) entry_put(state, ch, /*echo=*/true);
}

// The file-name pattern keeps the form NNNNNNNN.EEE: the field itself writes
// the full stop, so a user never types it into the name part.
KeyTaken file_pattern_key(EntryState& state, int key) {
    // False for "." and "*", which are tested by themselves below.
    const bool plain = accepts_pattern(state, key);
    if (key == KEY_ENTER_CODE) {
        // ENTER fills with blanks where "." and "*" fill with "?": "GAME" and ENTER give "GAME",
        // four blanks, the full stop and three blanks. An extension already begun keeps its
        // characters, since the first two steps then do nothing.
        fill_file_name_part(state, ' ');
        if (state.pos == FILE_STOP) entry_put(state, '.', /*echo=*/true);
        while (state.pos < state.field->width) entry_put(state, ' ', /*echo=*/false);
        return KeyTaken::ends;
    }
    if (state.pos < FILE_NAME_PART) {
        if (key == '.' || key == '*') {
            fill_file_name_part(state, '?');
            entry_put(state, '.', /*echo=*/true);
            return KeyTaken::yes;
        }
        // The eighth character brings the full stop with it, taking the position from 7 straight
        // to 9.
        if (plain && state.pos == FILE_NAME_PART - 1) {
            entry_put(state, key, /*echo=*/true);
            entry_put(state, '.', /*echo=*/true);
            return KeyTaken::yes;
        }
        return KeyTaken::no;
    }
    // At the full-stop position (BACKSPACE took the full stop away) a key meant
    // for the extension brings the full stop back first, so the form stays whole.
    if (state.pos == FILE_STOP) {
        // BACKSPACE and ESC leave by this way, so that the common rules can act on them without a
        // full stop being written first.
        if (key != '.' && key != '*' && !plain) return KeyTaken::no;
        entry_put(state, '.', /*echo=*/true);
        // The full stop just written is the key itself. A "*" instead runs on to the fill below,
        // now at position 9.
        if (key == '.') return KeyTaken::yes;
        if (key != '*') {
            entry_put(state, key, /*echo=*/true);
            return KeyTaken::yes;
        }
    }
    if (key == '*') {
        while (state.pos < state.field->width) entry_put(state, '?', /*echo=*/false);
        return KeyTaken::ends;
    }
    // Characters of the extension are stored by the common rules; a second full stop is not in the
    // character set and rings the bell.
    return KeyTaken::no;
}

// Each place of the date has its own digits; the slashes come by themselves.
bool accepts_date(const EntryState& state, int key) {
    const char* d = state.buffer;
    auto in = [key](char lo, char hi) { return key >= lo && key <= hi; };
    switch (state.pos) {
    case 0:
        return in('0', '1');
    case 1:
        return d[0] == '1' ? in('0', '2') : in('0', '9');
    case 3:
        return in('0', '3');
    case 4:
        return d[3] == '3' ? in('0', '1') : in('0', '9');
    case 6:
        // 80 to 99 are 1980 to 1999 and 00 to 79 are 2000 to 2079: a clock
        // without a battery must not keep this century's date out.
        return in('0', '9');
    case 7:
        return in('0', '9');
    default:
        return false;
    }
}

KeyTaken date_key(EntryState& state, int key) {
    // The hook runs before the character set is tested, so it must test the digit itself. A good
    // one moves the position from 1 to 3 or from 4 to 6.
    if ((state.pos != 1 && state.pos != 4) || !accepts_date(state, key)) return KeyTaken::no;
    entry_put(state, key, /*echo=*/true);
    entry_put(state, '/', /*echo=*/true);
    return KeyTaken::yes;
}

// Blank-pads a field's text from its end to its width and terminates it.
void pad_blanks(char* buffer, int from, int width) {
    // The buffer needs width + 1 bytes. When from equals width nothing is filled and just the end
    // mark is written.
    std::fill(buffer + from, buffer + width, ' ');
    buffer[width] = '\0';
}

// The disk-name pattern takes keys as typed and is upper-cased once whole.
void upper_disk_pattern(char pattern[12]) {
    for (int i = 0; i < DISK_PATTERN_FIELD.width; ++i) pattern[i] = ascii_upper(pattern[i]);
}

void erase_pattern_box(int width, std::string_view caption) {
    // These places must match the row and column of both pattern fields and the captions drawn by
    // draw_pattern_box.
    write_blanks(11, 51, width);
    write_blanks(PROMPT_ROW_1, 49, static_cast<int>(caption.size()));
    write_blanks(PROMPT_ROW_2, WORK_LEFT, static_cast<int>(WILDCARD_CAPTION.size()));
}

void draw_pattern_box(const EntryField& field, std::string_view caption) {
    write_text(caption, PROMPT_ROW_1, 49, scheme.box_prompt);
    write_text(WILDCARD_CAPTION, PROMPT_ROW_2, WORK_LEFT, scheme.box_prompt);
    draw_entry_field(field);
}

}  // namespace

// The width leaves the last of the caller's 53 bytes for the terminating NUL.
constinit const EntryField INVENTORY_PATH_FIELD{.row = 6,
                                                .col = 8,
                                                .width = 52,
                                                .attr = &ScreenScheme::normal,
                                                .upper = true,
                                                .accepts = accepts_path,
                                                .cleared = '\0'};
constinit const EntryField CONFIG_PATH_FIELD{.row = 11,
                                             .col = 5,
                                             .width = 52,
                                             .attr = &ScreenScheme::selected,
                                             .upper = true,
                                             .accepts = accepts_path,
                                             .cleared = '\0'};
// BACKSPACE leaves a blank because the buffer is blank-padded before entry; a NUL would cut the
// pattern short.
constinit const EntryField DISK_PATTERN_FIELD{.row = 11,
                                              .col = 51,
                                              .width = 11,
                                              .attr = &ScreenScheme::normal,
                                              .upper = false,
                                              .accepts = accepts_pattern,
                                              .cleared = ' ',
                                              .special = disk_pattern_key};
// Twelve positions: eight for the name, the full stop, and three for the extension.
constinit const EntryField FILE_PATTERN_FIELD{.row = 11,
                                              .col = 51,
                                              .width = 12,
                                              .attr = &ScreenScheme::normal,
                                              .upper = true,
                                              .accepts = accepts_pattern,
                                              .cleared = ' ',
                                              .special = file_pattern_key};
constinit const EntryField DISK_NAME_FIELD{.row = 13,
                                           .col = 50,
                                           .width = 11,
                                           .attr = &ScreenScheme::normal,
                                           .upper = true,
                                           .accepts = accepts_name,
                                           .cleared = ' '};
// One column inside the box, on the first underscore of the line that enter_disk_description
// draws.
constinit const EntryField DESCRIPTION_FIELD{.row = PROMPT_ROW_1,
                                             .col = WORK_LEFT + 1,
                                             .width = 30,
                                             .attr = &ScreenScheme::box_entry,
                                             .upper = false,
                                             .accepts = accepts_name,
                                             .cleared = '\0'};
// With editing off, ENTER and ESC cannot end the entry; it ends when the eighth position is
// filled.
constinit const EntryField DATE_FIELD{.row = 1,
                                      .col = 69,
                                      .width = 8,
                                      .attr = &ScreenScheme::normal,
                                      .upper = false,
                                      .accepts = accepts_date,
                                      .cleared = '\0',
                                      .editing = false,
                                      .special = date_key};

void enter_inventory_path(char path[53]) {
    write_text("Enter the path for storing the inventory files (B:, C:\\DATA): ", 4, 3,
               scheme.normal);
    for (;;) {
        // Cleared on each pass, so nothing of a cancelled try is left behind the next one.
        std::memset(path, 0, 53);
        draw_entry_field(INVENTORY_PATH_FIELD);
        EntryResult r = take_entry(INVENTORY_PATH_FIELD, path);
        // An empty path would put the catalogue at the root of whatever drive
        // is current, so the field insists on at least one character.
        if (r.end == EntryEnd::escape || r.length == 0) continue;
        path[r.length] = '\0';
        return;
    }
}

bool enter_config_path(char path[53]) {
    // Typed into a buffer of its own, so that ESC or an empty entry leaves the caller's path
    // unchanged.
    char typed[53] = {};
    draw_entry_field(CONFIG_PATH_FIELD);
    EntryResult r = take_entry(CONFIG_PATH_FIELD, typed);
    if (r.end == EntryEnd::escape || r.length == 0) return false;
    typed[r.length] = '\0';
    std::memcpy(path, typed, sizeof typed);
    return true;
}

void enter_disk_pattern(char pattern[12]) {
    constexpr std::string_view caption = "Enter Disk Name";
    pad_blanks(pattern, 0, DISK_PATTERN_FIELD.width);
    draw_pattern_box(DISK_PATTERN_FIELD, caption);
    EntryResult r = take_entry(DISK_PATTERN_FIELD, pattern);
    upper_disk_pattern(pattern);
    // Overwrites the first character of whatever was typed. The engine ends the entry on this
    // code, so it cannot also be a stored character.
    if (r.end == EntryEnd::escape) pattern[0] = KEY_ESC_CODE;
    erase_pattern_box(DISK_PATTERN_FIELD.width, caption);
}

bool form_disk_pattern(std::string_view typed, char pattern[12]) {
    pad_blanks(pattern, 0, DISK_PATTERN_FIELD.width);
    std::size_t used = 0;
    take_typed_entry(DISK_PATTERN_FIELD, pattern, typed, used);
    upper_disk_pattern(pattern);
    // Characters left over mean that the text does not fit the field: twelve letters fill it after
    // eleven, and "GAM*X" ends at the "*" with four of five used. Both give false, though the
    // pattern has been filled in.
    return used == typed.size();
}

bool form_file_pattern(std::string_view typed, char pattern[13]) {
    pad_blanks(pattern, 0, FILE_PATTERN_FIELD.width);
    std::size_t used = 0;
    take_typed_entry(FILE_PATTERN_FIELD, pattern, typed, used);
    return used == typed.size();
}

void enter_file_pattern(char pattern[13]) {
    constexpr std::string_view caption = "Enter File Name";
    pad_blanks(pattern, 0, FILE_PATTERN_FIELD.width);
    draw_pattern_box(FILE_PATTERN_FIELD, caption);
    EntryResult r = take_entry(FILE_PATTERN_FIELD, pattern);
    if (r.end == EntryEnd::escape) pattern[0] = KEY_ESC_CODE;
    erase_pattern_box(FILE_PATTERN_FIELD.width, caption);
}

void enter_disk_name(char name[12], bool no_label, std::string_view offer, const EntryWatch& watch,
                     std::string_view top_line) {
    std::memset(name, 0, 12);
    if (!top_line.empty()) {
        std::string line(top_line.substr(0, 38));
        line.resize(38, ' ');
        write_text(line, PROMPT_TOP, 35, scheme.box_text);
    } else if (no_label) {
        write_text("  No disk volume label (name) found   ", PROMPT_TOP, 35, scheme.box_text);
    } else {
        write_blanks(PROMPT_TOP, 35, 38);
    }
    write_text("Always use the same name for this disk", PROMPT_ROW_1, 35, scheme.box_text);
    write_text("     Enter disk name for inventory    ", PROMPT_ROW_2, 35, scheme.box_text);
    draw_entry_field(DISK_NAME_FIELD);
    EntryResult r = take_offered_entry(DISK_NAME_FIELD, name, offer, watch);
    pad_blanks(name, r.length, DISK_NAME_FIELD.width);
    if (r.end == EntryEnd::escape) name[0] = KEY_ESC_CODE;
    write_blanks(13, 50, DISK_NAME_FIELD.width);
    for (int row = PROMPT_TOP; row <= PROMPT_ROW_2; ++row) write_blanks(row, 35, 38);
}

void enter_disk_description(char description[31], std::string_view offer) {
    for (;;) {
        std::memset(description, 0, 31);
        write_text(" ______________________________ ", PROMPT_ROW_1, WORK_LEFT, scheme.box_entry);
        write_text("     Enter Disk Description     ", PROMPT_ROW_2, WORK_LEFT, scheme.box_entry);
        set_cursor(DESCRIPTION_FIELD.row, DESCRIPTION_FIELD.col);
        EntryResult r = take_offered_entry(DESCRIPTION_FIELD, description, offer);
        if (r.end == EntryEnd::escape) continue;
        pad_blanks(description, r.length, DESCRIPTION_FIELD.width);
        break;
    }
    write_blanks(PROMPT_ROW_1, WORK_LEFT, WORK_WIDTH);
    write_blanks(PROMPT_ROW_2, WORK_LEFT, WORK_WIDTH);
}

void enter_date(char date_text[9]) {
    // Nine bytes, the NUL included. The letters stand as the prompt in place of underscores, and
    // the digits and slashes overwrite them one by one.
    std::memcpy(date_text, "MM/DD/YY", 9);
    write_text(date_text, DATE_FIELD.row, DATE_FIELD.col, scheme.normal);
    set_cursor(DATE_FIELD.row, DATE_FIELD.col);
    // The result needs no test, since this field can end in one way only, by being full.
    take_entry(DATE_FIELD, date_text);
    date_text[8] = '\0';
}

}  // namespace talliver
