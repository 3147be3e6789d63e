/*
 * Writes the catalogue out as comma-separated text with the fields the user picks. offer_export
 * leads the way: the question, the field choice, a sort when name_order_valid is 0, the drive
 * prompt, the opening with its retries, the writing and the error notice. The choice is a string
 * of Y and N, one character per field, which settles both the columns and whether a line stands
 * for a file or for a directory. Failures reach the screen through the shared critical_error_text
 * and open_error_text, which are cleared once shown.
 */
#include "export/ascii_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/control_bytes.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/name_order.h"
#include "store/inventory_commit.h"

namespace talliver {

namespace {

// The order is binding: entry n belongs to selection[n], and export_line tests the same field as
// on(n + 1). A field moved here must move there and in wants_file_lines too.
const char* const FIELD_TEXTS[EXPORT_FIELDS] = {
    "Disk name (volume label), 11 characters",
    "Date inventory taken, 8 characters",
    "Disk free space remaining, 10 characters",
    "Number of files on disk, 7 characters",
    "Disk description, 30 characters",
    "File name, 12 characters (xxxxxxxx.xxx)",
    "File size, 6 characters",
    "File date created, 8 characters",
    "File time created, 6 characters",
    "File attribute (special attributes only), 1 character",
    "Disk/Subdirectory number, 4 characters",
    "Subdirectory name, up to 63 characters maximum",
};

// snprintf returns the length the whole text would have had, so the count is capped at 95, the
// most that field can hold; a result of 0 or less appends nothing.
void append(std::string& line, const char* format, auto... values) {
    char field[96];
    int n = std::snprintf(field, sizeof field, format, values...);
    if (n > 0) line.append(field, static_cast<std::size_t>(std::min<int>(n, sizeof field - 1)));
}

// A text field: the bytes the catalogue holds, but for a comma, which would
// end the field early and shift every later one, and a control byte, which
// would act on the reading program's screen or printer; each goes out as "_".
void append_text(std::string& line, const char* format, const char* text) {
    // At most 79 bytes of text are kept. With the comma of the format that makes 80, which fits
    // the 96 bytes in append, so the separator is not cut off.
    char shown[80];
    std::size_t n = 0;
    for (; text[n] != '\0' && n < sizeof shown - 1; ++n)
        shown[n] = text[n] == ',' ? '_' : control_byte_marked(text[n]);
    shown[n] = '\0';
    append(line, format, shown);
}

// Indexes 5 to 9 are fields 6 to 10, file name to attribute, which only a file has. One Y among
// them gives a line per file; with none, the remaining fields describe directories.
bool wants_file_lines(const char* selection) {
    for (int i = 5; i <= 9; ++i)
        if (selection[i] == 'Y') return true;
    return false;
}

void blanks(int row, int col, int count) {
    write_text(std::string(static_cast<std::size_t>(count), ' '), row, col, scheme.normal);
}

// The selection screen; returns when the user presses ESC.
void pick_fields(char selection[EXPORT_FIELDS + 1]) {
    write_text("These data fields are availabe for the output ASCII disk file:", 0, 0,
               scheme.normal);
    write_text("Answer Y or N for each data field to indicate the data fields you want.", 1, 4,
               scheme.normal);
    write_text("Use ESC key when done changing choices.", 2, 4, scheme.normal);
    write_text("Use ENTER (return) key or down arrow to advance.", 3, 4, scheme.normal);
    for (int n = 0; n < EXPORT_FIELDS; ++n) {
        write_text(std::string(1, selection[n]), n + 5, 0, scheme.selected);
        write_text(FIELD_TEXTS[n], n + 5, 2, scheme.normal);
    }
    // Y and N store the answer and move on, ENTER and down arrow move on without a change, and
    // other keys ring the bell and stay.
    int field = 0;
    for (;;) {
        set_cursor(field + 5, 0);
        int key = upper_key(read_key());
        if (key == KEY_ESC_CODE) return;
        if (key == 'Y' || key == 'N') {
            selection[field] = static_cast<char>(key);
            write_text(std::string(1, selection[field]), field + 5, 0, scheme.selected);
        } else if (key != KEY_ENTER_CODE && key != KEY_DOWN) {
            ring_bell();
            continue;
        }
        // Wraps from the last field to the first, the way back to an earlier answer.
        field = (field + 1) % EXPORT_FIELDS;
    }
}

// Opens the export file, asking to retry; false when the user gave up.
bool open_with_retry(dos::File& out, const std::string& path, char drive) {
    for (;;) {
        int ok = 0;
        open_export_file(out, path.c_str(), ok);
        if (ok) return true;
        // A critical error has its own screen, where Q gives up and any other key, ESC included,
        // tries again. The plain failure below takes ESC or Q as giving up.
        if (!critical_error_text.empty()) {
            write_text(critical_error_text, 12, 10, scheme.error);
            write_text("Enter Q to quit trying, another key to try again", 13, 10, scheme.error);
            park_cursor();
            int key = upper_key(read_key());
            if (key == 'Q') {
                critical_error_text.clear();
                return false;
            }
            // The text's own length says how much to blank, so this comes before the clear. Left
            // uncleared, the text would send a later plain failure into this branch.
            blanks(12, 10, static_cast<int>(critical_error_text.size()));
            blanks(13, 10, 48);
            critical_error_text.clear();
            continue;
        }
        if (open_error_text.empty()) open_error_text = dos::error_text(dos::ERR_INVALID);
        blanks(4, 24, 33);
        write_text(open_error_text, 4, 24, scheme.error);
        char line[40];
        std::snprintf(line, sizeof line, "drive %c, press a key to try     ", drive);
        write_text(line, 5, 24, scheme.error);
        write_text("again or ESC to cancel.          ", 6, 24, scheme.error);
        park_cursor();
        int key = upper_key(read_key());
        blanks(4, 24, static_cast<int>(open_error_text.size()));
        open_error_text.clear();
        blanks(5, 24, 33);
        blanks(6, 24, 33);
        if (key == KEY_ESC_CODE || key == 'Q') return false;
    }
}

}  // namespace

// Builds one line without its newline; file is null for a directory line. Widths are minimums,
// padded on the left: with only fields 6 and 7 chosen, A.TXT of 120 bytes gives seven blanks,
// "A.TXT,", three blanks and "120".
std::string export_line(const DiskEntry& dir, const FileEntry* file, const char* selection) {
    std::string line;
    // Takes the field number counted from 1, so on(6) reads selection[5].
    auto on = [&](int field) { return selection[field - 1] == 'Y'; };
    if (on(1)) append_text(line, "%11s,", dir.disk_name);
    if (on(2)) append_text(line, "%8s,", dir.date_taken);
    if (on(3)) append(line, "%10lu,", static_cast<unsigned long>(dir.free_space));
    if (on(4)) append(line, "%7d,", static_cast<int>(dir.file_count));
    // On a file line an empty description takes no place at all, not even a comma; a directory
    // line gets 30 blanks instead.
    if (on(5) && !(file && dir.description[0] == '\0')) append_text(line, "%30s,", dir.description);
    if (file) {
        if (on(6)) append_text(line, "%12s,", file->file_name);
        if (on(7)) append(line, "%6ld,", static_cast<long>(file->size));
        if (on(8)) append_text(line, "%8s,", file->date);
        if (on(9)) append_text(line, "%6s,", file->time);
        // An attribute byte of 0 would end the text of the line; it is
        // written as a blank, as the archive-only attribute is.
        if (on(10)) {
            int attribute = file->attribute & 0xFF;
            append(line, "%c,", attribute == 0 ? ' ' : attribute);
        }
    }
    if (on(11)) append(line, "%4u,", static_cast<unsigned>(file ? file->number : dir.number));
    if (on(12)) {
        // The two kinds of line test for different things: a file line drops a name that is
        // exactly one blank, a directory line drops an empty one.
        bool leave_out = file ? std::strcmp(dir.subdir, " ") == 0 : dir.subdir[0] == '\0';
        if (!leave_out) append_text(line, "%s,", dir.subdir);
    }
    // Each field brought its own comma, so the last one goes. With no field written the line is
    // empty, and pop_back must not be called on it.
    if (!line.empty()) line.pop_back();
    return line;
}

// Returns 0 on success, otherwise the error code of the writing or, failing that, of the close.
int write_export_lines(const Inventory& inventory, const char* selection, dos::File& out) {
    std::string text;
    bool written = true;
    auto emit = [&](const DiskEntry& dir, const FileEntry* file) {
        text += export_line(dir, file, selection);
        text += '\n';
        // Written in slices, so that nothing is held for the whole file.
        if (text.size() >= 1 << 16) {
            // The write stands first in the condition so that later slices are still attempted
            // after a failure, while written stays false once it has been false.
            written = out.write(text) && written;
            text.clear();
        }
    };
    // File lines follow the next_by_name chain, so the name order must stand before the call.
    // Directory lines follow the disk list and pass over directories without files.
    if (wants_file_lines(selection)) {
        for (const FileEntry* f = inventory.first_by_name; f; f = f->next_by_name)
            emit(*f->disk, f);
    } else {
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
            if (d->files) emit(*d, nullptr);
    }
    if (!text.empty()) written = out.write(text) && written;
    // A write error is fetched before the close and outranks the close's own. The close result
    // still counts, as it can be the first sign of a failure.
    const int write_error = written ? 0 : out.error();
    const int close_error = out.close();
    return write_error != 0 ? write_error : close_error;
}

// On failure open_error_text receives a reason, with ERR_INVALID standing in when the file is not
// open yet no code came back.
void open_export_file(dos::File& out, const char* path, int& ok) {
    int error = 0;
    out = dos::open_file(path, dos::OpenMode::write_text, error);
    ok = error == 0 && out.is_open();
    if (ok)
        open_error_text.clear();
    else
        open_error_text = dos::error_text(error == 0 ? dos::ERR_INVALID : error);
}

void offer_export(Inventory& inventory, const char* inventory_dir, int& export_written,
                  int& name_order_valid) {
    if (!inventory.first_disk) return;
    write_text("Do you want an output delimited ", 4, 24, scheme.box_text);
    write_text("ASCII file for possible input   ", 5, 24, scheme.box_text);
    write_text("into another program - Y or N?  ", 6, 24, scheme.box_text);
    park_cursor();
    int key;
    while ((key = upper_key(read_key())) != 'Y' && key != 'N' && key != KEY_ESC_CODE) ring_bell();
    if (key != 'Y') {
        clear_screen(scheme.clear_fill);
        return;
    }
    // Records the answer Y, not a finished file: it stays 1 when the sort or the opening is given
    // up.
    export_written = 1;
    for (int row = 4; row <= 6; ++row) blanks(row, 24, 32);

    // Every field starts chosen, so ESC pressed at once exports them all.
    char selection[EXPORT_FIELDS + 1] = "YYYYYYYYYYYY";
    pick_fields(selection);

    clear_screen(scheme.clear_fill);
    if (name_order_valid == 0) ask_sort(inventory, name_order_valid);
    // Still 0 after ask_sort means there is no name order to follow, so the export ends before a
    // file is opened.
    if (name_order_valid == 0) {
        write_text("ASCII output file", 4, 4, scheme.normal);
        write_text("A sort is required for ASCII output files which need", 5, 4, scheme.normal);
        write_text("a file name sequence.", 6, 4, scheme.normal);
        wait_to_proceed();
        // The save question comes next on this screen.
        clear_screen(scheme.clear_fill);
        return;
    }

    clear_screen(scheme.clear_fill);
    // inventory_dir must begin with its drive letter, as this character is what the prompts show.
    const char drive = inventory_dir[0];
    char line[40];
    write_text("Be sure the disk drive is ready ", 4, 24, scheme.box_prompt);
    std::snprintf(line, sizeof line, "(drive %c:) for the ASCII file.  ", drive);
    write_text(line, 5, 24, scheme.box_prompt);
    write_text("Press a key when drive is ready.", 6, 24, scheme.box_prompt);
    park_cursor();
    read_key();

    std::string path = std::string(inventory_dir) + "\\ASCIIFIL.TLV";
    if (path.size() > 80) path.resize(80);
    // On a first run the inventory directory exists only once the catalogue
    // is saved, which comes after the export; make it as the save would.
    make_directories(inventory_dir);
    dos::File out;
    if (!open_with_retry(out, path, drive)) {
        clear_screen(scheme.clear_fill);
        return;
    }

    blanks(4, 24, 33);
    write_text("   Writing file ASCIIFIL.TLV     ", 5, 24, scheme.normal);
    blanks(6, 24, 33);
    park_cursor();
    screen_show();

    const int write_error = write_export_lines(inventory, selection, out);
    blanks(5, 24, 32);
    // A full disk must not pass for a finished export.
    if (write_error != 0) {
        // The critical error's text is preferred; the text for the returned code serves when there
        // is none.
        write_text(critical_error_text.empty() ? dos::error_text(write_error) : critical_error_text,
                   4, 24, scheme.error);
        write_text("ASCIIFIL.TLV is not complete!", 5, 24, scheme.error);
        wait_to_proceed();
        clear_screen(scheme.clear_fill);
    }
    // Cleared on success as well, so that no old text is taken for the reason of a later failure.
    critical_error_text.clear();
}

}  // namespace talliver
