#include "inventory/scan_window.h"

#include <cstring>
#include <string>

#include "console/layout.h"
#include "console/prompts.h"
#include "console/screen.h"

namespace talliver {

namespace {

constexpr int CAPTION_COL = 43;
constexpr int DISK_ROW = 4;
constexpr int PATH_CAPTION_ROW = 5;
constexpr int FILE_CAPTION_ROW = 10;
constexpr int VALUE_COL = 50;

constexpr int PATH_BOX_ROW = 6;
constexpr int PATH_BOX_COL = 47;
constexpr int PATH_BOX_WIDTH = 24;
constexpr int PATH_BOX_ROWS = 3;
constexpr std::size_t MAX_PATH_SHOWN = 63;

constexpr int CHANGES_ROW = 9;
constexpr int CHANGES_WIDTH = 29;  // to the frame's right edge
bool g_changes_shown = false;

constexpr int REPLACES_ROW = 23;
constexpr int REPLACES_COL = 2;
// The text shown last on that row: the next one blanks what it leaves over.
std::size_t g_replaces_shown = 0;

constexpr int FILE_NAME_WIDTH = 12;
constexpr int FILE_TOP = 10;
constexpr int FILE_ROWS = 5;
constexpr int FILE_BOTTOM = FILE_TOP + FILE_ROWS - 1;

// The row above the error notice, left of the menu's free memory (from
// column 56): the archive's own 8.3 name and a trouble text fit there.
constexpr int ARCHIVE_NOTE_ROW = NOTICE_ROW - 1;
constexpr int ARCHIVE_NOTE_WIDTH = 53;
// Whether the row holds a note: a row never written is left as it is.
bool g_archive_note_shown = false;

}  // namespace

void draw_scan_captions() {
    write_text("Disk:", DISK_ROW, CAPTION_COL, scheme.normal);
    write_text("Search Path:", PATH_CAPTION_ROW, CAPTION_COL, scheme.normal);
    write_text("File:", FILE_CAPTION_ROW, CAPTION_COL, scheme.normal);
}

// Reads exactly 11 characters and looks for no terminator, so name must be padded to that length.
void show_scan_disk_name(const char* name) {
    write_text(std::string_view(name, 11), DISK_ROW, VALUE_COL, scheme.accent);
}

void show_search_path(std::string_view path) {
    show_path_box(path.substr(0, MAX_PATH_SHOWN));
}

// Blanks all three rows first, since a shorter path would leave the old one's tail behind.
void show_path_box(std::string_view path) {
    clear_search_path();
    set_cursor(PATH_BOX_ROW, PATH_BOX_COL);
    if (path.size() <= PATH_BOX_WIDTH) {
        write_text(path, PATH_BOX_ROW, PATH_BOX_COL, scheme.accent);
        return;
    }
    // Three rows hold 72 characters; anything longer would overwrite the frame.
    path = path.substr(0, PATH_BOX_WIDTH * PATH_BOX_ROWS);
    // A path of 63 characters fills rows of 24, 24 and 15.
    for (int r = 0; !path.empty(); ++r) {
        set_cursor(PATH_BOX_ROW + r, PATH_BOX_COL);
        std::string_view piece = path.substr(0, PATH_BOX_WIDTH);
        // The cast keeps characters above 127 from turning negative.
        for (char ch : piece) write_repeat(static_cast<unsigned char>(ch), scheme.accent, 1);
        path.remove_prefix(piece.size());
    }
}

void clear_search_path() {
    for (int r = 0; r < PATH_BOX_ROWS; ++r)
        write_blanks(PATH_BOX_ROW + r, PATH_BOX_COL, PATH_BOX_WIDTH);
}

void show_archive_note(std::string_view archive, std::string_view text) {
    const std::size_t slash = archive.rfind('\\');
    std::string line(slash == std::string_view::npos ? archive : archive.substr(slash + 1));
    line += ": ";
    line += text;
    line.resize(ARCHIVE_NOTE_WIDTH, ' ');
    write_text(line, ARCHIVE_NOTE_ROW, NOTICE_COL, scheme.accent);
    g_archive_note_shown = true;
}

void clear_archive_note() {
    if (!g_archive_note_shown) return;
    write_blanks(ARCHIVE_NOTE_ROW, NOTICE_COL, ARCHIVE_NOTE_WIDTH);
    g_archive_note_shown = false;
}

// The next row to be written stays as it was; restart() sets it back to the top.
void clear_file_names() {
    for (int row = FILE_TOP; row <= FILE_BOTTOM; ++row)
        write_blanks(row, VALUE_COL, FILE_NAME_WIDTH);
}

void erase_scan_window() {
    write_blanks(DISK_ROW, CAPTION_COL, 29);
    write_blanks(PATH_CAPTION_ROW, CAPTION_COL, 29);
    clear_search_path();
    write_blanks(FILE_CAPTION_ROW, CAPTION_COL, 17);
    for (int row = FILE_TOP + 1; row <= FILE_BOTTOM; ++row)
        write_blanks(row, VALUE_COL, FILE_NAME_WIDTH);
    clear_archive_note();
    clear_change_counts();
    show_replaces_notice({});
}

void show_change_counts(std::string_view text) {
    clear_change_counts();
    write_text(text.substr(0, CHANGES_WIDTH), CHANGES_ROW, CAPTION_COL, scheme.normal);
    g_changes_shown = true;
}

// Only what was shown is blanked: the row is the frame's own elsewhere.
void clear_change_counts() {
    if (!g_changes_shown) return;
    write_blanks(CHANGES_ROW, CAPTION_COL, CHANGES_WIDTH);
    g_changes_shown = false;
}

// Shown while a field takes keys: the cursor goes back where it stood.
void show_replaces_notice(std::string_view text) {
    const ScreenModel& model = screen_model();
    const int cursor_row = model.cursor_row;
    const int cursor_col = model.cursor_col;
    text = text.substr(0, static_cast<std::size_t>(SCREEN_COLS - REPLACES_COL));
    if (text.size() < g_replaces_shown)
        write_blanks(REPLACES_ROW, REPLACES_COL + static_cast<int>(text.size()),
                     static_cast<int>(g_replaces_shown - text.size()));
    if (!text.empty()) write_text(text, REPLACES_ROW, REPLACES_COL, scheme.accent);
    g_replaces_shown = text.size();
    set_cursor(cursor_row, cursor_col);
}

void ScanFileNames::show(const char* file_name) {
    const int row = FILE_TOP + shown_;
    // The stored form is twelve characters and covers the last name shown:
    // only a shorter one needs the place blanked first.
    // Measured once for both, a byte at a time: the stored form was just
    // written, and a wide read of it (strlen's) waits for those stores.
    std::size_t length = 0;
    while (length < FILE_NAME_WIDTH && file_name[length] != '\0') ++length;
    const std::string_view name(file_name, length);
    if (name.size() < FILE_NAME_WIDTH) write_blanks(row, VALUE_COL, FILE_NAME_WIDTH);
    write_text(name, row, VALUE_COL, scheme.accent);
    shown_ = (shown_ + 1) % FILE_ROWS;
}

}  // namespace talliver
