#pragma once
// The screen and keyboard layer: every screen of the program is painted into
// an 80 x 25 model of the text screen (code page 437 characters with attribute
// bytes, plus the cursor) and keys are read one at a time without echo.
//
// The model is shown by a Console backend (the terminal in platform/, a scripted
// console in tests). Drawing only changes the model; the backend presents it
// when the program waits for a key or polls the keyboard, and at most every
// 50 ms during long work.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/layout.h"

namespace talliver {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct ScreenModel {
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells{};
    int cursor_row = 0;
    int cursor_col = 0;
    bool color_mode = false;  // last video mode set: colour (3) or black and white (2)

    Cell at(int row, int col) const { return cells[row * SCREEN_COLS + col]; }
    Cell& at(int row, int col) { return cells[row * SCREEN_COLS + col]; }
    // The characters of one row (or of count cells from col), for tests and notices.
    std::string text(int row, int col = 0, int count = SCREEN_COLS) const;
};

// The ten attributes every Part takes its colours from. The first is a fill
// word whose high byte is the attribute used to clear the screen.
struct ScreenScheme {
    std::uint16_t clear_fill;
    std::uint16_t normal;
    std::uint16_t selected;
    std::uint16_t accent;
    std::uint16_t hint;
    std::uint16_t error;
    std::uint16_t box_text;
    std::uint16_t box_entry;
    std::uint16_t box_confirm;
    std::uint16_t box_prompt;
};

inline constexpr ScreenScheme COLOR_SCHEME{0x1700, 0x1E, 0x5F, 0x1B, 0x1D,
                                           0x1C,   0x30, 0x3F, 0x3E, 0x31};
inline constexpr ScreenScheme MONO_SCHEME{0x0700, 0x07, 0x70, 0x07, 0x07,
                                          0x70,   0x70, 0x70, 0x70, 0x70};

// Program-wide; starts with the monochrome values and no mode change.
extern ScreenScheme scheme;

// What shows the model and supplies the keys.
class Console {
public:
    virtual ~Console() = default;
    // Shows the model now (only called when something changed).
    virtual void present(const ScreenModel& model) = 0;
    // Waits for one key and returns its code (see keys.h).
    virtual int wait_key(const ScreenModel& model) = 0;
    // True when a key is waiting; never blocks.
    virtual bool key_ready(const ScreenModel& model) = 0;
    // Sounds the bell at once.
    virtual void bell() = 0;
    // Drops every key typed so far and not yet read; never blocks. A
    // backend whose keys cannot be typed ahead (a script) keeps them.
    virtual void drop_typed_ahead(const ScreenModel&) {}
};

// Attaches the backend; returns the previous one. The layer does not own it.
Console* attach_console(Console* console);
ScreenModel& screen_model();

// The operations of the layer. Positions are 0-based; PARKED_ROW parks the cursor.
void write_text(std::string_view text, int row, int col, int attr);
void write_repeat(int ch, int attr, int count);
void set_cursor(int row, int col);
void park_cursor();  // set_cursor(PARKED_ROW, 0)
void clear_screen(std::uint16_t fill);
int read_key();
void ring_bell();
void step_back();
void set_video_mode(bool color);
void apply_color_scheme();
void apply_mono_scheme();

// The DOS keyboard services beneath read_key: key_waiting never blocks;
// read_console_char gives 0 first for an extended key, then its scan code.
bool key_waiting();
int read_console_char();
// Drops the keys typed ahead, as DOS does before a question that must not be
// answered blind: keys pressed while long work ran (a scan, the export) were
// meant for what the screen showed then, not for a question not yet seen
// whose answer gives up the catalogue's changes.
void flush_keyboard();

// Rows of the screen kept while a notice covers them, and put back (through
// write_text, so that they are shown) once it goes.
class SavedRows {
public:
    SavedRows(int first, int count);
    void restore() const;

private:
    int first_;
    std::array<Cell, SCREEN_ROWS * SCREEN_COLS> cells_;
    int count_;
};

// Long work (scan, sort, save, printing) calls this now and then; it presents
// the model when it changed and 50 ms have passed since it was last shown.
void screen_pulse();
// Presents the model at once when it changed: a notice before blocking work.
void screen_show();

}  // namespace talliver
