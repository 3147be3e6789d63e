#pragma once
// The fixed-width entry fields. One engine (entry_engine.h) takes the keys by
// the common rules (accepted characters, BACKSPACE, ENTER, ESC, the end on the
// last position); each field below is that engine with its own width,
// position, captions, letters, character set and result form. A first byte of
// KEY_ESC_CODE in a result marks an entry left with ESC.

#include "console/entry_engine.h"

namespace talliver {

// NAME_CHARS and PATH_CHARS membership.
bool is_name_char(int ch);
bool is_path_char(int ch);

// First-run inventory path: caption at (4, 3), 52 positions at (6, 8); ENTER
// at the first position and ESC start again. Result up to 52 characters.
void enter_inventory_path(char path[53]);
// Configuration dialog path at (11, 5) in selected; the captions are the
// dialog's, the field draws its own underscores and cursor. True with the new path in path; false
// when left unchanged (ESC, or ENTER at the first position). The path is returned as typed:
// removing a trailing backslash is the dialog's.
bool enter_config_path(char path[53]);
// Disk-name pattern of the one-disk report: "Enter Disk Name", field at
// (11, 51); 11 characters blank-padded, upper-cased; "*" fills with "?".
void enter_disk_pattern(char pattern[12]);
// File-name pattern of the one-file report: "Enter File Name", field at
// (11, 51); 12 characters "NNNNNNNN.EEE".
void enter_file_pattern(char pattern[13]);
// The same two patterns formed from text as the fields form them from the
// same keys typed ("B*" gives B and ten "?"; "*.TXT" gives eight "?", the
// full stop and TXT; a key the field refuses is left out, as typing it
// only rings the bell). False when characters are left once the field has
// ended (the text is longer than the field takes).
bool form_disk_pattern(std::string_view typed, char pattern[12]);
bool form_file_pattern(std::string_view typed, char pattern[13]);
// Name for a disk (the naming of a disk without label, or a new name): the
// box at rows 16 to 18 from column 35, field at (13, 50). no_label chooses the
// top line; top_line, when not empty, stands there in its place (38
// characters). 11 characters blank-padded; everything erased at the end.
// offer, when not empty, stands in the field for ENTER to take, and watch
// sees the name before every key (take_offered_entry).
void enter_disk_name(char name[12], bool no_label, std::string_view offer = {},
                     const EntryWatch& watch = {}, std::string_view top_line = {});
// Disk description: rows 17 and 18 from column 41; ESC starts again.
// 30 characters blank-padded. offer, when not empty, stands in the field
// (a disk taken again: the description it had), ENTER keeping it and the
// first key typed replacing it.
void enter_disk_description(char description[31], std::string_view offer = {});
// The date of the run typed over the "MM/DD/YY" template at (1, 69): six
// digits, each through the filter of its place, the slashes written by the
// field; no BACKSPACE, ENTER or ESC. date_text gets the 8 characters and a NUL.
// The question around it (and its erasing) is the date check's.
void enter_date(char date_text[9]);

// Each field's row of parameters, for dialogs and tests that run the engine
// themselves (take_entry) without the captions, erasing and result forms.
extern const EntryField INVENTORY_PATH_FIELD;
extern const EntryField CONFIG_PATH_FIELD;
extern const EntryField DISK_PATTERN_FIELD;
extern const EntryField FILE_PATTERN_FIELD;
extern const EntryField DISK_NAME_FIELD;
extern const EntryField DESCRIPTION_FIELD;
extern const EntryField DATE_FIELD;

}  // namespace talliver
