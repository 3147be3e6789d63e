#include "console/screen.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "console/keys.h"

namespace talliver {

// Cells store attribute bytes, not scheme entries, so changing the scheme does not recolour what
// is already drawn.
ScreenScheme scheme = MONO_SCHEME;

namespace {

// Without a backend (a tool or test that draws only) keys read as ESC, so
// that no dialog can wait for ever.
class NullConsole final : public Console {
public:
    void present(const ScreenModel&) override {}
    int wait_key(const ScreenModel&) override { return KEY_ESC_CODE; }
    bool key_ready(const ScreenModel&) override { return false; }
    void bell() override {}
};

// Milliseconds of the coarse monotonic clock. A scan asks whether a frame is
// due after every name it shows; the coarse clock is a read of what the
// kernel keeps for it, a fraction of the precise clock's cost, and its step
// of a few milliseconds is nothing beside the 50 between frames.
std::int64_t now_ms() {
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}
constexpr std::int64_t PRESENT_INTERVAL_MS = 50;

struct ScreenState {
    ScreenModel model;
    NullConsole null_console;
    Console* console = &null_console;
    bool dirty = true;
    std::int64_t last_shown_ms = 0;
    // -1 means none; 0 is a valid waiting code, hence the tests for >= 0.
    int pending_scan_code = -1;  // second half of an extended key
};

ScreenState& state() {
    static ScreenState s;
    return s;
}

void changed() {
    state().dirty = true;
}

void present_now() {
    ScreenState& s = state();
    s.console->present(s.model);
    s.dirty = false;
    s.last_shown_ms = now_ms();
}

void present_if_due() {
    ScreenState& s = state();
    if (s.dirty && now_ms() - s.last_shown_ms >= PRESENT_INTERVAL_MS) present_now();
}

bool in_screen(int row, int col) {
    return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}

}  // namespace

std::string ScreenModel::text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count && c < SCREEN_COLS; ++c)
        out += static_cast<char>(at(row, c).ch);
    return out;
}

Console* attach_console(Console* console) {
    ScreenState& s = state();
    Console* old = s.console == &s.null_console ? nullptr : s.console;
    s.console = console ? console : &s.null_console;
    s.dirty = true;
    // A half-read key belongs to the old backend and must not reach readers of the new one.
    s.pending_scan_code = -1;
    return old;
}

ScreenModel& screen_model() {
    return state().model;
}

void write_text(std::string_view text, int row, int col, int attr) {
    // Nothing wraps; a text that would run off the row is cut there, and a
    // NUL ends it.
    if (!in_screen(row, col)) return;
    const std::size_t end = std::min(text.find('\0'), text.size());
    const int written = static_cast<int>(std::min<std::size_t>(end, SCREEN_COLS - col));
    if (written == 0) return;
    ScreenModel& m = state().model;
    Cell* cells = &m.at(row, col);
    for (int i = 0; i < written; ++i)
        cells[i] = Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)};
    m.cursor_row = row;
    m.cursor_col = col + written - 1;
    changed();
    present_if_due();
}

void write_repeat(int ch, int attr, int count) {
    ScreenModel& m = state().model;
    int r = m.cursor_row;
    int c = m.cursor_col;
    if (count <= 0) return;
    if (in_screen(r, c)) {
        // Like the BIOS write, the run continues onto the following rows
        // within the screen; it never moves the cursor by itself.
        int index = r * SCREEN_COLS + c;
        for (int i = 0; i < count && index + i < SCREEN_ROWS * SCREEN_COLS; ++i)
            m.cells[index + i] =
                Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)};
        changed();
    }
    // Unlike write_text, this leaves the cursor after the run: 5 cells from column 78 give t = 82
    // and column 3 of the next row, or of row 0 from the bottom row. Only one row is carried, so t
    // must not exceed 158.
    int t = c + count - 1;
    if (t >= SCREEN_COLS - 1) {
        m.cursor_col = t - (SCREEN_COLS - 1);
        m.cursor_row = r == SCREEN_ROWS - 1 ? 0 : r + 1;
    } else {
        m.cursor_col = t + 1;
    }
    present_if_due();
}

void set_cursor(int row, int col) {
    ScreenModel& m = state().model;
    if (m.cursor_row != row || m.cursor_col != col) changed();
    m.cursor_row = row;
    m.cursor_col = col;
}

void park_cursor() {
    set_cursor(PARKED_ROW, 0);
}

void clear_screen(std::uint16_t fill) {
    ScreenModel& m = state().model;
    Cell blank{' ', static_cast<std::uint8_t>(fill >> 8)};
    m.cells.fill(blank);
    m.cursor_row = 0;
    m.cursor_col = 0;
    changed();
}

int read_console_char() {
    ScreenState& s = state();
    if (s.pending_scan_code >= 0) {
        int code = s.pending_scan_code;
        s.pending_scan_code = -1;
        return code;
    }
    if (s.dirty) present_now();
    int key = s.console->wait_key(s.model);
    s.last_shown_ms = now_ms();
    if (key >= EXTENDED_KEY) {
        s.pending_scan_code = key - EXTENDED_KEY;
        return 0;
    }
    return key;
}

// Must not be called between the two halves of an extended key: the bare scan code 0x48 would come
// back as the plain key "H".
int read_key() {
    int ch = read_console_char();
    if (ch != 0) return ch;
    return EXTENDED_KEY + read_console_char();
}

bool key_waiting() {
    ScreenState& s = state();
    if (s.pending_scan_code >= 0) return true;
    if (s.dirty) present_now();
    return s.console->key_ready(s.model);
}

void flush_keyboard() {
    ScreenState& s = state();
    s.pending_scan_code = -1;
    // The question is on the screen before the keys are dropped: what the
    // user types from now on answers it.
    if (s.dirty) present_now();
    s.console->drop_typed_ahead(s.model);
}

void ring_bell() {
    state().console->bell();
}

// Moves the cursor only: the character stays, and column 0 does not step to the row above.
void step_back() {
    ScreenModel& m = state().model;
    if (m.cursor_col > 0) {
        --m.cursor_col;
        changed();
    }
}

void set_video_mode(bool color) {
    ScreenModel& m = state().model;
    m.color_mode = color;
    // Clears to attribute 0x07 whatever the scheme; the scheme's own background needs a
    // clear_screen with its clear_fill afterwards.
    clear_screen(0x0700);
}

void apply_color_scheme() {
    set_video_mode(true);
    scheme = COLOR_SCHEME;
}

void apply_mono_scheme() {
    set_video_mode(false);
    scheme = MONO_SCHEME;
}

// With nothing changed this is only a flag test, so tight loops can call it on each pass.
void screen_pulse() {
    present_if_due();
}

void screen_show() {
    if (state().dirty) present_now();
}

SavedRows::SavedRows(int first, int count) : first_(first), cells_{}, count_(count) {
    const ScreenModel& model = screen_model();
    std::copy_n(model.cells.begin() + first * SCREEN_COLS, count * SCREEN_COLS, cells_.begin());
}

void SavedRows::restore() const {
    for (int i = 0; i < count_ * SCREEN_COLS; ++i) {
        const char ch = static_cast<char>(cells_[i].ch);
        write_text(std::string_view(&ch, 1), first_ + i / SCREEN_COLS, i % SCREEN_COLS,
                   cells_[i].attr);
    }
}

}  // namespace talliver
