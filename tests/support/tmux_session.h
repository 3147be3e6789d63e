#pragma once
// Runs a whole program in a real terminal for end-to-end tests: a detached
// tmux session on a private server (its own socket, nothing shared with a
// tmux the user runs), of an exact size, with TERM, LANG=C.UTF-8, TZ=UTC and
// the given environment and working folder.
//
//   TmuxSession tmux({TALLIVER_BINARY, "B", "N", "A", "C:", "N", "N"},
//                    {.env = {{"HOME", home}}, .working_dir = dir});
//   ASSERT_TRUE(tmux.started());
//   ASSERT_TRUE(tmux.wait_for_text("Main Menu", 5s)) << tmux.capture();
//   tmux.send_key("Escape");
//   auto status = tmux.wait_for_exit(5s);   // exit status, or nullopt on timeout
//
// The pane stays after the program ends (remain-on-exit), so its last screen
// and its exit status can still be read (the cursor and mode flags of a dead
// pane are tmux's, not the program's). The destructor kills the server.
// Every wait is bounded by its timeout; nothing here reads standard input.
// Tests skip themselves with tmux_available() when tmux is not installed.

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talliver::test {

using namespace std::chrono_literals;

struct TmuxOptions {
    int cols = 80;
    int rows = 25;
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
    std::string working_dir;                               // empty: the current one
    std::string term = "xterm-256color";                   // or "screen-256color", ...
};

bool tmux_available();

class TmuxSession {
public:
    // argv[0] is the program; no shell comes between, so no quoting is needed.
    explicit TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // Types the text literally, byte for byte.
    void send_text(std::string_view text);
    // Presses one key by its tmux name: "Enter", "Escape", "Tab", "BSpace", "Up",
    // "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC",
    // "F1".."F12", "C-c", a single character. After "Escape" it pauses briefly,
    // so that the next key is not read as part of an escape sequence.
    void send_key(std::string_view name);
    void send_keys(std::initializer_list<std::string_view> names);

    // The visible screen, one line per row (trailing blanks trimmed by tmux).
    // with_attributes adds the escape sequences of colours and attributes.
    std::string capture(bool with_attributes = false) const;
    // The visible screen cell by cell, rows top to bottom: each cell's
    // character (UTF-8) and background as its SGR number (40 to 47, 100 to
    // 107, 49 for the terminal's own; 256-colour numbers n as 48000 + n).
    struct Cell {
        std::string glyph;
        int background = 49;
    };
    std::vector<std::vector<Cell>> capture_cells() const;
    // The scrollback and the screen. When the program ends, tmux scrolls the
    // screen up a line for its "Pane is dead" notice, so look here afterwards.
    std::string capture_history() const;
    // Polls the screen until it contains the text; false when the time is up.
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout) const;
    // Polls until the screen no longer contains the text.
    bool wait_for_text_gone(std::string_view text, std::chrono::milliseconds timeout) const;

    // Resizes the window (and so the program's terminal: SIGWINCH).
    bool resize(int cols, int rows);

    // The exit status once the program has ended (128 + n after signal n).
    // Read from a file a small shell writes when the program ends.
    std::optional<int> exit_status() const;
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) const;
    // The process id of the program while it runs, 0 when unknown (Linux only).
    int pid() const;
    // A tmux format of the pane, e.g. "#{alternate_on}" or "#{cursor_x},#{cursor_y}".
    std::string pane_format(std::string_view format) const;

private:
    struct Result {
        int status = -1;
        std::string output;
    };
    Result tmux(std::vector<std::string> args) const;

    std::string dir_;  // the configuration and the status file
    std::string socket_;
    std::string config_;
    std::string status_file_;
    bool started_ = false;
};

}  // namespace talliver::test
