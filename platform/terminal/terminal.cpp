// Implements platform/terminal/terminal.h with ncursesw.
// The only file that includes curses: it defines KEY_UP and KEY_DOWN as macros,
// so the key codes come from the key parser and never from console/keys.h.
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/window_place.h"

namespace talliver {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough for the rest of a key's sequence to arrive, short enough that a
// lone ESC answers at once.
constexpr auto ESCAPE_DELAY = std::chrono::milliseconds(25);
// Ctrl-Z, as the raw terminal sends it.
constexpr int CTRL_Z = 0x1A;

// CGA colour numbers to the terminal's: ANSI swaps blue and red, cyan and brown.
constexpr std::array<short, 8> CGA_TO_ANSI{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Colours { none, eight, sixteen };

struct Rendition {
    attr_t attrs = A_NORMAL;
    short pair = 0;
};

struct Terminal {
    SCREEN* screen = nullptr;
    bool utf8 = false;
    Colours colours = Colours::none;
    int pairs_used = 0;
    std::array<wchar_t, 256> glyphs{};
    // Per attribute byte, for the colour (index 1) and black and white modes.
    std::array<std::array<Rendition, 256>, 2> renditions{};
    std::array<std::array<bool, 256>, 2> rendition_known{};

    KeyParser parser;
    std::deque<int> keys;
    Clock::time_point last_byte{};

    // What stdscr holds, so that a present touches only the cells that changed.
    ScreenModel shown;
    bool shown_valid = false;
    bool too_small = false;
    int cursor_visibility = -1;
    ScreenModel last_presented;    // left behind in the terminal's history at the end
    bool keep_last_screen = true;  // false once the run has ended normally
};

std::unique_ptr<Terminal> terminal;

bool screen_fits() {
    return LINES >= SCREEN_ROWS && COLS >= SCREEN_COLS;
}

void make_glyphs(Terminal& t) {
    for (int ch = 0; ch < 256; ++ch) {
        auto byte = static_cast<std::uint8_t>(ch);
        wchar_t glyph = static_cast<wchar_t>(cp437_to_unicode(byte));
        // A glyph the locale cannot show in one cell falls back to ASCII.
        if (!t.utf8 || wcwidth(glyph) != 1) glyph = static_cast<wchar_t>(cp437_to_ascii(byte));
        t.glyphs[static_cast<std::size_t>(ch)] = glyph;
    }
}

short colour_pair(Terminal& t, short fg, short bg) {
    int pair = find_pair(fg, bg);
    if (pair > 0) return static_cast<short>(pair);
    // alloc_pair recycles the oldest pair when the table is full, which would
    // recolour cells already on the screen: rather keep the default colours.
    if (t.pairs_used + 1 >= COLOR_PAIRS) return 0;
    pair = alloc_pair(fg, bg);
    if (pair <= 0 || pair > SHRT_MAX) return 0;
    ++t.pairs_used;
    return static_cast<short>(pair);
}

Rendition rendition_for(Terminal& t, std::uint8_t attr, bool colour_mode) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;  // bit 7 blinks on the PC; not shown
    Rendition r;
    if (!colour_mode || t.colours == Colours::none) {
        // The monochrome display: a lit background is reverse video.
        if (bg != 0) r.attrs |= A_REVERSE;
        if (fg & 0x08) r.attrs |= A_BOLD;
        return r;
    }
    short ansi_fg = CGA_TO_ANSI[static_cast<std::size_t>(fg & 7)];
    short ansi_bg = CGA_TO_ANSI[static_cast<std::size_t>(bg)];
    if (fg & 0x08) {
        if (t.colours == Colours::sixteen)
            ansi_fg = static_cast<short>(ansi_fg + 8);
        else
            r.attrs |= A_BOLD;
    }
    r.pair = colour_pair(t, ansi_fg, ansi_bg);
    return r;
}

const Rendition& cached_rendition(Terminal& t, std::uint8_t attr, bool colour_mode) {
    const std::size_t mode = colour_mode ? 1 : 0;
    if (!t.rendition_known[mode][attr]) {
        t.renditions[mode][attr] = rendition_for(t, attr, colour_mode);
        t.rendition_known[mode][attr] = true;
    }
    return t.renditions[mode][attr];
}

void set_cursor_visibility(Terminal& t, int visibility) {
    if (t.cursor_visibility == visibility) return;
    curs_set(visibility);
    t.cursor_visibility = visibility;
}

// Word-wrapped into whatever room the terminal has, never beyond it.
void draw_too_small_notice() {
    std::string text = "TALLIVER needs a window of at least " + std::to_string(SCREEN_COLS) +
                       " x " + std::to_string(SCREEN_ROWS) + " characters; this one is " +
                       std::to_string(COLS) + " x " + std::to_string(LINES) +
                       ". Please make it larger.";
    werase(stdscr);
    const std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
    int row = 0;
    std::size_t pos = 0;
    while (pos < text.size() && row < LINES) {
        std::size_t end = std::min(text.size(), pos + width);
        if (end < text.size()) {
            std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > pos) end = space;
        }
        mvwaddnstr(stdscr, row, 0, text.c_str() + pos, static_cast<int>(end - pos));
        pos = end;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        ++row;
    }
}

void put_cell(Terminal& t, int row, int col, Cell cell, bool colour_mode) {
    const Rendition& look = cached_rendition(t, cell.attr, colour_mode);
    const wchar_t text[2] = {t.glyphs[cell.ch], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, look.attrs, look.pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

void paint(Terminal& t, const ScreenModel& model) {
    if (!screen_fits()) {
        if (!t.too_small) {
            t.too_small = true;
            t.shown_valid = false;
            draw_too_small_notice();
        }
        set_cursor_visibility(t, 0);
        wrefresh(stdscr);
        return;
    }
    if (t.too_small || !t.shown_valid) werase(stdscr);
    t.too_small = false;
    const bool colour_mode = model.color_mode;
    const bool mode_changed = t.shown_valid && t.shown.color_mode != colour_mode;
    const ScreenPlace place = place_screen(LINES, COLS);
    if (!t.shown_valid || mode_changed) {
        // The whole window: the screen centred in its black margin.
        for (int r = 0; r < LINES; ++r)
            for (int c = 0; c < COLS; ++c)
                put_cell(t, r, c, window_cell(model, place, r, c), colour_mode);
    } else {
        for (int r = 0; r < SCREEN_ROWS; ++r) {
            for (int c = 0; c < SCREEN_COLS; ++c) {
                const Cell cell = model.at(r, c);
                if (t.shown.at(r, c) == cell) continue;
                put_cell(t, place.top + r, place.left + c, cell, colour_mode);
            }
        }
    }
    t.shown = model;
    t.shown_valid = true;

    int cursor_row = 0;
    int cursor_col = 0;
    if (window_cursor(model, place, cursor_row, cursor_col)) {
        wmove(stdscr, cursor_row, cursor_col);
        set_cursor_visibility(t, 1);
    } else {
        set_cursor_visibility(t, 0);
    }
    wrefresh(stdscr);
}

void follow_window_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
}

// Repaints everything from the model after a resize or a return from a stop.
void service_wake(Terminal& t, const ScreenModel& model) {
    TerminalWake wake = take_terminal_wake();
    if (wake == TerminalWake::none) return;
    if (wake == TerminalWake::continued) {
        endwin();
        t.cursor_visibility = -1;
    }
    follow_window_size();
    clearok(curscr, TRUE);
    t.shown_valid = false;
    t.too_small = false;
    paint(t, model);
}

[[noreturn]] void terminal_lost() {
    // The terminal hung up: end as the hangup signal would have.
    restore_terminal();
    std::signal(SIGHUP, SIG_DFL);
    std::raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

void take_bytes(Terminal& t) {
    std::uint8_t buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) terminal_lost();
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        terminal_lost();
    }
    std::vector<int> decoded;
    t.parser.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), decoded);
    for (const int key : decoded) {
        // The terminal sends no signals (raw modes), so the suspend key is
        // the job-control stop here: the guard hands the terminal back, and
        // fg repaints. Where no shell controls the job, the system drops
        // the stop and the program simply goes on.
        if (key == CTRL_Z) {
            std::raise(SIGTSTP);
            continue;
        }
        t.keys.push_back(key);
    }
    t.last_byte = Clock::now();
}

void flush_if_due(Terminal& t) {
    if (!t.parser.pending() || Clock::now() - t.last_byte < ESCAPE_DELAY) return;
    std::vector<int> decoded;
    t.parser.flush(decoded);
    t.keys.insert(t.keys.end(), decoded.begin(), decoded.end());
}

// Refused characters get the bell here; while the screen cannot be seen,
// keys would be answers given blind, so they get the bell and are dropped.
void settle_keys(Terminal& t) {
    bool refused = false;
    if (t.too_small && !t.keys.empty()) {
        t.keys.clear();
        refused = true;
    }
    while (!t.keys.empty() && t.keys.front() == REFUSED_KEY) {
        t.keys.pop_front();
        refused = true;
    }
    if (refused) beep();
}

bool input_waiting() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

// One round of waiting: timeout_ms < 0 waits for input or a wake-up.
void wait_round(Terminal& t, const ScreenModel& model, int timeout_ms) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
    int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) return;  // EINTR: a signal's wake-up is in the pipe
    if (fds[1].revents & POLLIN) service_wake(t, model);
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) take_bytes(t);
}

class TerminalConsole final : public Console {
public:
    ~TerminalConsole() override { restore_terminal(); }

    void present(const ScreenModel& model) override {
        if (!terminal) return;
        service_wake(*terminal, model);
        paint(*terminal, model);
        terminal->last_presented = model;
    }

    int wait_key(const ScreenModel& model) override {
        if (!terminal) return 27;
        Terminal& t = *terminal;
        for (;;) {
            settle_keys(t);
            if (!t.keys.empty()) {
                int key = t.keys.front();
                t.keys.pop_front();
                return key;
            }
            int timeout = -1;
            if (t.parser.pending()) {
                // Rounded up, or the last millisecond would spin.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    t.last_byte + ESCAPE_DELAY - Clock::now());
                timeout = static_cast<int>(std::max<long long>(left.count(), 0));
            }
            wait_round(t, model, timeout);
            flush_if_due(t);
        }
    }

    bool key_ready(const ScreenModel& model) override {
        if (!terminal) return false;
        Terminal& t = *terminal;
        wait_round(t, model, 0);
        // A lone ESC taken in here may have waited in the input all the time
        // the program was busy (a printer command that stalled); its escape
        // delay runs from now, and a printout that ends within it would
        // leave the ESC to the main menu, which quits. So the delay is waited
        // out here, once, and the ESC counts as waiting now.
        while (t.parser.pending()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(t.last_byte + ESCAPE_DELAY -
                                                                     Clock::now());
            if (left.count() <= 0) break;
            wait_round(t, model, static_cast<int>(left.count()));
        }
        flush_if_due(t);
        settle_keys(t);
        return !t.keys.empty();
    }

    void bell() override {
        if (terminal) beep();
    }

    void drop_typed_ahead(const ScreenModel& model) override {
        if (!terminal) return;
        Terminal& t = *terminal;
        // Whatever the terminal has sent by now was typed before the question
        // showed; a burst longer than one read takes a few rounds.
        for (int round = 0; round < 64 && input_waiting(); ++round) wait_round(t, model, 0);
        std::vector<int> dropped;
        t.parser.flush(dropped);
        t.keys.clear();
    }
};

void append_glyph(const Terminal& t, std::string& out, std::uint8_t ch) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(bytes, t.glyphs[ch], &state);
    if (n == static_cast<std::size_t>(-1))
        out += cp437_to_ascii(ch);
    else
        out.append(bytes, n);
}

// The rows of the screen from the first to the last that holds something.
std::string screen_text(const Terminal& t, const ScreenModel& model) {
    std::string text;
    int blank_rows = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::string row;
        for (int c = 0; c < SCREEN_COLS; ++c) append_glyph(t, row, model.at(r, c).ch);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) {
            if (!text.empty()) ++blank_rows;
            continue;
        }
        text.append(static_cast<std::size_t>(blank_rows), '\n');
        blank_rows = 0;
        text += row;
        text += '\n';
    }
    return text;
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

void take_raw_modes() {
    raw();
    noecho();
    nonl();
    // Every key reaches the program: no flow control, no literal-next, no
    // signals from Ctrl-C, Ctrl-\ or Ctrl-Z, no translation of CR.
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &=
            ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    def_prog_mode();
}

void take_colours(Terminal& t) {
    if (!has_colors() || start_color() == ERR) return;
    // Black and white mode is the terminal's own plain and reverse video.
    use_default_colors();
    if (COLORS >= 16)
        t.colours = Colours::sixteen;
    else if (COLORS >= 8)
        t.colours = Colours::eight;
}

}  // namespace

std::unique_ptr<Console> open_terminal_console() {
    if (terminal) return nullptr;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    std::setlocale(LC_ALL, "");
    // Only the character set comes from the user's locale: numbers, dates and
    // the order of names stay the program's own.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_COLLATE, "C");
    std::setlocale(LC_TIME, "C");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Before the library starts, so that it leaves resize and the signals to us.
    if (!guard_terminal(STDIN_FILENO)) return nullptr;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        release_terminal_guard();
        const char* name = std::getenv("TERM");
        std::fprintf(stderr, "talliver: cannot use the terminal type \"%s\"\n", name ? name : "");
        return nullptr;
    }
    set_term(screen);

    auto t = std::make_unique<Terminal>();
    t->screen = screen;
    t->utf8 = utf8;
    t->parser = KeyParser(utf8);
    take_raw_modes();
    typeahead(-1);  // keys waiting must not cut a screen update short
    take_colours(*t);
    make_glyphs(*t);
    set_terminal_reset(capability("rmcup") + capability("sgr0") + capability("cnorm"));
    for (const TerminfoKey& key : terminfo_keys())
        t->parser.add_sequence(capability(key.capability), key.key);
    follow_window_size();

    terminal = std::move(t);
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        std::atexit(restore_terminal);
        at_exit_registered = true;
    }
    return std::make_unique<TerminalConsole>();
}

bool terminal_lacks_colours() {
    return terminal && terminal->colours == Colours::none;
}

void leave_terminal_as_found() {
    if (terminal) terminal->keep_last_screen = false;
}

void restore_terminal() {
    if (!terminal) return;
    std::unique_ptr<Terminal> t = std::move(terminal);
    endwin();
    release_terminal_guard();
    delscreen(t->screen);
    // An early end leaves its last screen (the reason it ended) in the
    // terminal's history, as the PC leaves its last screen.
    if (!t->keep_last_screen) return;
    std::string text = screen_text(*t, t->last_presented);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace talliver
