#include "console/prompts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/printable.h"
#include "console/screen.h"

namespace talliver {

namespace {

// The width of the notice shown last, 0 when none stands.
int g_written_width = 0;

constexpr int FRAME_INNER = WORK_WIDTH - 2;  // 30

// A null name gives an empty string and a long one is cut at 63 characters; strncpy adds no NUL
// then, so the last byte is set by hand.
void copy_device(char device[64], const char* name) {
    std::strncpy(device, name ? name : "", 63);
    device[63] = '\0';
}

void prepare_printer(int& choice) {
    write_text("Press a key when printer is ready!", PROMPT_ROW_1, 39, scheme.box_entry);
    park_cursor();
    if (read_key() == KEY_ESC_CODE) {
        choice = OUTPUT_ESC;
        write_blanks(PROMPT_ROW_1, 39, 34);
        return;
    }
    // Each line is padded to 34 characters, the width of the question, so the middle one covers it
    // without erasing first.
    write_text("Please wait, report is printing.  ", PROMPT_TOP, 39, scheme.box_text);
    write_text("ESC key stops printing as soon as ", PROMPT_ROW_1, 39, scheme.box_text);
    write_text("the printer buffer clears.        ", PROMPT_ROW_2, 39, scheme.box_text);
    park_cursor();
}

void prepare_file(int& choice, const char* device) {
    write_text("Press a key when disk drive is ready!", PROMPT_ROW_1, 36, scheme.box_prompt);
    write_text("Same drive as inventory file is used!", PROMPT_ROW_2, 36, scheme.box_prompt);
    park_cursor();
    if (read_key() == KEY_ESC_CODE) {
        choice = OUTPUT_ESC;
        write_blanks(PROMPT_ROW_1, 36, 37);
        write_blanks(PROMPT_ROW_2, 36, 37);
        return;
    }
    write_text(" Please wait!  Writing file to disk  ", PROMPT_ROW_1, 36, scheme.normal);
    // A long path would run off the row; the line is cut at the screen edge.
    std::string line = "      File:  " + std::string(device) + "              ";
    // Thirteen characters stand before the path, so of the 44 cells from column 36 it gets at most
    // 31.
    line.resize(std::min<std::size_t>(line.size(), SCREEN_COLS - 36));
    write_text(line, PROMPT_ROW_2, 36, scheme.normal);
    park_cursor();
}

}  // namespace

void write_blanks(int row, int col, int count) {
    // A row's worth, as no text runs past the row's end: the scan blanks a
    // file name's place for every file it shows.
    static constexpr std::string_view BLANKS =
        "                                                                                ";
    static_assert(BLANKS.size() == SCREEN_COLS);
    if (count <= 0) return;
    write_text(BLANKS.substr(0, static_cast<std::size_t>(count)), row, col, scheme.normal);
}

void show_error_notice(std::string_view reason) {
    write_text(reason, NOTICE_ROW, NOTICE_COL, scheme.error);
    write_text(PRESS_A_KEY, NOTICE_KEY_ROW, NOTICE_COL, scheme.error);
    read_key();
    if (!reason.empty()) write_blanks(NOTICE_ROW, NOTICE_COL, static_cast<int>(reason.size()));
    write_blanks(NOTICE_KEY_ROW, NOTICE_COL, static_cast<int>(PRESS_A_KEY.size()));
}

int pick_from_lines(std::span<const PickLine> lines, int cancelled) {
    const int count = static_cast<int>(lines.size());
    const auto show = [&](int index, int attr) {
        const PickLine& line = lines[static_cast<std::size_t>(index)];
        write_text(line.text, line.row, line.col, attr);
    };
    for (int i = 0; i < count; ++i) show(i, i == 0 ? scheme.selected : scheme.normal);
    int current = 0;
    for (;;) {
        park_cursor();
        const int key = upper_key(read_key());
        int next = current;
        bool picked = false;
        if (key == KEY_DOWN) {
            next = (current + 1) % count;
        } else if (key == KEY_UP) {
            next = (current + count - 1) % count;
        } else if (key == KEY_ENTER_CODE) {
            picked = true;
        } else if (key == KEY_ESC_CODE) {
            return cancelled;
        } else {
            const auto hot = std::find_if(lines.begin(), lines.end(),
                                          [&](const PickLine& line) { return line.key == key; });
            if (hot == lines.end()) {
                ring_bell();
            } else {
                next = static_cast<int>(hot - lines.begin());
                picked = true;
            }
        }
        if (next != current) {
            show(current, scheme.normal);
            show(next, scheme.selected);
            current = next;
        }
        if (picked) return lines[static_cast<std::size_t>(current)].result;
    }
}

int wait_to_proceed() {
    write_text("Press a key when ready to proceed ", HINT_ROW, 23, scheme.hint);
    park_cursor();
    return read_key();
}

int wait_to_proceed_or_cancel() {
    write_text("Press a key when ready to proceed, ESC to cancel", HINT_ROW, 16, scheme.hint);
    park_cursor();
    return read_key();
}

// write_repeat moves the cursor on, so one set_cursor serves a whole edge: column 41, then 42 to
// 71, then 72. With on false the same cells get blanks; the inside is untouched either way.
void draw_work_frame(bool on) {
    const int attr = on ? scheme.accent : scheme.normal;
    auto edge = [&](int row, int left, int right) {
        set_cursor(row, WORK_LEFT);
        write_repeat(on ? left : ' ', attr, 1);
        write_repeat(on ? 205 : ' ', attr, FRAME_INNER);
        write_repeat(on ? right : ' ', attr, 1);
    };
    edge(WORK_TOP, 201, 187);
    for (int col : {WORK_LEFT, WORK_RIGHT})
        for (int row = WORK_TOP + 1; row < WORK_BOTTOM; ++row) {
            set_cursor(row, col);
            write_repeat(on ? 186 : ' ', attr, 1);
        }
    edge(WORK_BOTTOM, 200, 188);
}

void prepare_output_device(int& choice, char device[64], const char* report_path) {
    switch (choice) {
    case OUTPUT_SCREEN:
        copy_device(device, "CON");
        clear_screen(scheme.clear_fill);
        break;
    case OUTPUT_PRINTER:
        copy_device(device, "PRN");
        prepare_printer(choice);
        break;
    case OUTPUT_FILE:
        // Copied before the prompt because prepare_file shows the path from device.
        copy_device(device, report_path);
        prepare_file(choice, device);
        break;
    default:
        break;
    }
}

void show_written_notice(std::string_view dos_path) {
    erase_written_notice();
    constexpr std::string_view WRITTEN = "Written to ";
    constexpr std::size_t ROOM = SCREEN_COLS - WRITTEN_COL;
    const std::string text =
        std::string(WRITTEN) + printable_fit(dos::host_path_of(dos_path), ROOM - WRITTEN.size());
    write_text(text, WRITTEN_ROW, WRITTEN_COL, scheme.normal);
    g_written_width = static_cast<int>(text.size());
}

void hold_written_notice() {
    if (g_written_width == 0) return;
    write_text(PRESS_A_KEY, WRITTEN_ROW + 1, WRITTEN_COL, scheme.normal);
    park_cursor();
    read_key();
    write_blanks(WRITTEN_ROW + 1, WRITTEN_COL, static_cast<int>(PRESS_A_KEY.size()));
    erase_written_notice();
}

void erase_written_notice() {
    if (g_written_width == 0) return;
    write_blanks(WRITTEN_ROW, WRITTEN_COL, g_written_width);
    g_written_width = 0;
}

}  // namespace talliver
