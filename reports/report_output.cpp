#include "reports/report_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"

namespace talliver {

namespace {

// In the order KEY_DOWN walks them.
constexpr PickLine CHOICES[3] = {
    {"<P>rinter", 7, 52, 'P', OUTPUT_PRINTER},
    {"<A>SCII File", 9, 51, 'A', OUTPUT_FILE},
    {"<S>creen", 11, 53, 'S', OUTPUT_SCREEN},
};

void erase_output_choice() {
    for (const PickLine& choice : CHOICES)
        write_text("            ", choice.row, 51, scheme.normal);
    draw_work_frame(/*on=*/false);
    write_text(std::string(20, ' '), PROMPT_ROW_1, 47, scheme.normal);
}

// Shows the reason for a failed open; prefers the critical error, which says
// more (the drive and what went wrong) than the system's text.
std::size_t show_open_reason() {
    std::string& text = critical_error_text.empty() ? open_error_text : critical_error_text;
    if (!critical_error_text.empty()) open_error_text.clear();
    write_text(text, NOTICE_KEY_ROW, NOTICE_COL, scheme.error);
    // The caller blanks this many columns later, since the reasons differ in length.
    return text.size();
}

// ERR_CRITICAL sets no text here; show_open_reason then relies on critical_error_text.
void note_open_failure(int error) {
    if (error != dos::ERR_CRITICAL) open_error_text = dos::error_text(error);
}

}  // namespace

int pick_output_choice() {
    write_text("Pick Output Choice !", PROMPT_ROW_1, 47, scheme.box_text);
    const int result = pick_from_lines(CHOICES, OUTPUT_CANCELLED);
    erase_output_choice();
    return result;
}

// With 60 characters in use, only 3 of "\ONEFILE.TLV" fit, and the terminator lands on index 63,
// the last of the array.
void append_report_file_name(char report_dir[64], const char* file_name) {
    const std::size_t used = strnlen(report_dir, 63);
    const std::size_t room = 63 - used;
    const std::size_t take = std::min(room, std::strlen(file_name));
    std::memcpy(report_dir + used, file_name, take);
    report_dir[used + take] = 0;
}

// The failure lines cover the notice rows and the row below them, where the
// main menu keeps its "Take Inventory on" line; what stood there comes back
// once they go.
constexpr int ROWS_BENEATH = 3;

bool open_report_output(std::string_view name, dos::OpenMode mode, dos::File& out) {
    int error = 0;
    out = dos::open_replacing(name, mode, error);
    if (error == 0 && out.is_open()) return true;
    note_open_failure(error);
    const SavedRows beneath(NOTICE_ROW, ROWS_BENEATH);
    for (;;) {
        char line[128];
        std::snprintf(line, sizeof line, "OUTPUT FILE %.*s FAILED TO OPEN, REQUEST CANCELED",
                      static_cast<int>(std::min<std::size_t>(name.size(), 64)), name.data());
        write_text(line, NOTICE_ROW, NOTICE_COL, scheme.error);
        // A long path carries the line past the 60 columns the erase covers.
        const std::size_t line_width =
            std::max<std::size_t>(60, std::min<std::size_t>(std::strlen(line), 78));
        const std::size_t shown = show_open_reason();
        write_text("Enter Q to quit trying, another key to try again", NOTICE_KEY_ROW + 1,
                   NOTICE_COL, scheme.error);
        park_cursor();
        const int key = upper_key(read_key());

        write_text(std::string(line_width, ' '), NOTICE_ROW, NOTICE_COL, scheme.normal);
        write_text(std::string(shown, ' '), NOTICE_KEY_ROW, NOTICE_COL, scheme.normal);
        critical_error_text.clear();
        open_error_text.clear();
        write_text(std::string(48, ' '), NOTICE_KEY_ROW + 1, NOTICE_COL, scheme.normal);
        beneath.restore();

        if (key == 'Q') {
            // The device notice, the printer's three lines included.
            erase_device_notice();
            return false;
        }
        out = dos::open_replacing(name, mode, error);
        if (error == 0 && out.is_open()) return true;
        note_open_failure(error);
    }
}

// Returns 0 at once when no key is waiting, so it can be polled line by line. A caller that
// buffers must flush first: on Y the form feed goes straight to the printer, which is then closed.
int check_stop_printing(dos::File& printer) {
    if (!key_waiting()) return 0;
    if (read_console_char() != KEY_ESC_CODE) {
        ring_bell();
        return 0;
    }
    write_text(std::string(34, ' '), PROMPT_TOP, 39, scheme.normal);
    write_text("      Stop printing, Y or N?      ", PROMPT_ROW_1, 39, scheme.normal);
    write_text(std::string(34, ' '), PROMPT_ROW_2, 39, scheme.normal);
    for (;;) {
        park_cursor();
        const int key = upper_key(read_key());
        if (key == 'Y') {
            printer.write("\f");
            printer.close();
            return KEY_ESC_CODE;
        }
        if (key == 'N') {
            write_text("      Printing continues.         ", PROMPT_ROW_1, 39, scheme.box_text);
            park_cursor();
            return 0;
        }
        ring_bell();
    }
}

// Up to 27 characters stay whole and are padded with blanks; a text of 30 keeps its first 24 and
// ends in "...".
void fit_subdir_column(char dest[28], const char* subdir) {
    const std::size_t n = std::strlen(subdir);
    const std::size_t take = std::min<std::size_t>(n, 27);
    std::memcpy(dest, subdir, take);
    std::memset(dest + take, ' ', 27 - take);
    if (n > 27) std::memcpy(dest + 24, "...", 3);
    dest[27] = 0;
}

void erase_device_notice(bool with_row_16) {
    const std::string blanks(37, ' ');
    if (with_row_16) write_text(blanks, PROMPT_TOP, 36, scheme.normal);
    write_text(blanks, PROMPT_ROW_1, 36, scheme.normal);
    write_text(std::string(SCREEN_COLS - 36, ' '), PROMPT_ROW_2, 36, scheme.normal);
}

void show_nothing_to_report() {
    write_text("Nothing to Report!", 4, 43, scheme.normal);
    write_text("Take Inventory First!", 6, 43, scheme.normal);
    write_text("Press a key to proceed", 8, 43, scheme.normal);
    park_cursor();
    read_key();
    // 22 is the length of the longest line, "Press a key to proceed".
    for (int row : {4, 6, 8}) write_text(std::string(22, ' '), row, 43, scheme.normal);
}

}  // namespace talliver
