/*
 * Drives a program inside a tmux pane and reads back its screen and exit status. Key and screen
 * methods build tmux arguments, tmux() adds the private socket and the configuration, and run()
 * spawns the client in a fixed environment and collects its output. The constructor writes the
 * configuration before the first command starts the server, and a shell in the pane later writes
 * the program's status into a file under dir_, where exit_status() looks. The waits are polling
 * loops over capture() and exit_status().
 */
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace talliver::test {

namespace {

// A wait can overrun its timeout by about one interval plus the time of a last check.
constexpr auto POLL_INTERVAL = 50ms;
// Long enough for the program to have read the ESC on its own.
constexpr auto AFTER_ESCAPE = 60ms;

// Output goes to an unlinked temporary file rather than a pipe: the tmux
// server that the first command starts keeps the descriptors it inherited, and
// a pipe would never reach its end.
struct OutputFile {
    int fd = -1;
    OutputFile() {
        std::string name =
            (std::filesystem::temp_directory_path() / "talliver-tmux-XXXXXX").string();
        // mkstemp fills in the name in place. Once unlinked, the file lives only as long as
        // descriptors to it are open, so nothing is left to delete.
        fd = mkstemp(name.data());
        if (fd >= 0) unlink(name.c_str());
    }
    ~OutputFile() {
        if (fd >= 0) close(fd);
    }
    std::string text() const {
        std::string out;
        char buffer[4096];
        ssize_t n;
        off_t offset = 0;
        // The child writes through a duplicate of fd and so moves the shared file offset to the
        // end; pread with its own offset reads from the start regardless.
        while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
        return out;
    }
};

// tmux and the program see only this environment, not the test's, so that one
// test's variables cannot leak into another's program. The sanitizers' options
// pass through; a preloaded tool (faketime) may come before their runtime.
std::vector<std::string> base_environment() {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    std::vector<std::string> env{
        std::string("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin"),
        std::string("HOME=") + (home ? home : "/tmp"),
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        "TZ=UTC",
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Inherited options are kept and joined by a colon: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

// Runs a program without a shell; standard input is /dev/null.
int run(const std::vector<std::string>& argv, std::string& out, std::string& err) {
    OutputFile out_file, err_file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_file.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_file.fd, 2);

    std::vector<char*> args;
    // args and envp hold bare pointers into argv and env, so those strings must stay unchanged
    // until the spawn call returns. Both arrays need the closing null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = base_environment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal handled by the test process can interrupt the wait; without the retry the status
    // and the output would be read before the client has finished.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    out = out_file.text();
    err = err_file.text();
    // Death by a signal gives -1, the same as a failed spawn; the callers here test only for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string unique_socket_name() {
    // The process id separates test programs running side by side, the counter separates sessions
    // within one, and the clock digits make a clash with a socket left under a reused process id
    // unlikely.
    static std::atomic<int> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "talliver-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(now % 1000000);
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

bool tmux_available() {
    std::string out, err;
    return run({"tmux", "-V"}, out, err) == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options) {
    // Both early returns leave socket_ empty, which tells the destructor that there is no server
    // to stop, and started_ false.
    if (argv.empty()) return;
    std::string dir = (std::filesystem::temp_directory_path() / "talliver-tmux-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return;
    dir_ = dir;
    socket_ = unique_socket_name();
    config_ = dir_ + "/tmux.conf";
    status_file_ = dir_ + "/status";
    {
        // The inner scope closes the stream, and so flushes the file, before tmux reads it.
        std::ofstream conf(config_);
        conf << "set -g default-terminal \"" << options.term << "\"\n"
             << "set -g status off\n"
             << "set -g remain-on-exit on\n"
             << "set -g history-limit 200\n"
             << "set -g default-size " << options.cols << "x" << options.rows << "\n";
    }
    std::vector<std::string> args{"new-session", "-d",
                                  "-s",          "main",
                                  "-x",          std::to_string(options.cols),
                                  "-y",          std::to_string(options.rows)};
    if (!options.working_dir.empty()) {
        args.push_back("-c");
        args.push_back(options.working_dir);
    }
    for (const auto& [name, value] : options.env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    // tmux does not always learn the status of a pane's process, so a shell
    // between writes it down; it prints nothing to the screen.
    args.insert(args.end(),
                {"--", "sh", "-c", "s=$1; shift; \"$@\"; echo $? > \"$s\"", "sh", status_file_});
    // In the script $1 is the status file, and after the shift "$@" is the program with its
    // arguments as separate words: {"prog", "a b"} still passes "a b" as one argument.
    args.insert(args.end(), argv.begin(), argv.end());
    Result r = tmux(args);
    started_ = r.status == 0;
    if (!started_) std::fprintf(stderr, "tmux new-session failed: %s\n", r.output.c_str());
}

TmuxSession::~TmuxSession() {
    if (socket_.empty()) return;
    // The server leaves its socket file behind when it is killed.
    std::string socket_path = trim(tmux({"display-message", "-p", "#{socket_path}"}).output);
    tmux({"kill-server"});
    // The path can be asked for only while the server lives, so it is fetched before the kill. The
    // check keeps an empty or unrelated answer from reaching remove.
    if (socket_path.find(socket_) != std::string::npos) std::remove(socket_path.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

TmuxSession::Result TmuxSession::tmux(std::vector<std::string> args) const {
    std::vector<std::string> argv{"tmux", "-L", socket_};
    if (!config_.empty()) {
        argv.push_back("-f");
        argv.push_back(config_);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    std::string err;
    r.status = run(argv, r.output, err);
    // Error text is added only on failure, so that the output of a successful capture is the
    // screen and nothing else.
    if (r.status != 0) r.output += err;
    return r;
}

void TmuxSession::send_text(std::string_view text) {
    // With -l tmux looks up no key names, so "Enter" is typed as five letters; -- lets the text
    // begin with a dash.
    tmux({"send-keys", "-t", "main", "-l", "--", std::string(text)});
}

void TmuxSession::send_key(std::string_view name) {
    tmux({"send-keys", "-t", "main", "--", std::string(name)});
    if (name == "Escape") std::this_thread::sleep_for(AFTER_ESCAPE);
}

void TmuxSession::send_keys(std::initializer_list<std::string_view> names) {
    // Going through send_key keeps the pause after an Escape in the middle of a sequence of keys.
    for (std::string_view name : names) send_key(name);
}

std::string TmuxSession::capture(bool with_attributes) const {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "main"};
    if (with_attributes) args.push_back("-e");
    return tmux(args).output;
}

namespace {

// Follows the background through one SGR sequence's parameters.
void apply_sgr(const std::vector<int>& params, int& background) {
    // background belongs to the caller and keeps its value between sequences, so one that sets
    // only the foreground or bold leaves it alone.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0 || p == 49) {
            background = 49;
        } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
            background = p;
        } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
            // The operands of 38 and 48 must be stepped over, or they would be read as codes of
            // their own: in 38;5;44 the 44 is a foreground palette number, not a background.
            const bool indexed = params[i + 1] == 5;
            if (p == 48 && indexed && i + 2 < params.size()) {
                const int n = params[i + 2];
                // The first 16 palette numbers map to the plain codes: 4 gives 44, 12 gives 104,
                // while 200 gives 48200.
                background = n < 8 ? 40 + n : n < 16 ? 100 + n - 8 : 48000 + n;
            } else if (p == 48) {
                background = -1;  // a direct colour: none of the program's
            }
            // The indexed form has two operands (5;n), the direct one four (2;r;g;b); the loop's
            // own ++i then passes the last of them.
            i += indexed ? 2 : 4;
        }
    }
}

}  // namespace

std::vector<std::vector<TmuxSession::Cell>> TmuxSession::capture_cells() const {
    // -N keeps trailing blanks, which still carry a background and so count as cells.
    const std::string text = tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}).output;
    std::vector<std::vector<Cell>> rows;
    // Declared outside the row loop: a colour in force at the end of one row goes on into the
    // next.
    int background = 49;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<Cell> row;
        for (std::size_t i = start; i < end;) {
            if (text[i] == '\x1b' && i + 1 < end && text[i + 1] == '[') {
                std::size_t j = i + 2;
                // Starting with one 0 makes a bare ESC[m a reset. For 1;44 the list grows from {0}
                // to {1}, {1,0}, {1,4} and {1,44}.
                std::vector<int> params{0};
                while (j < end &&
                       (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';')) {
                    if (text[j] == ';')
                        params.push_back(0);
                    else
                        params.back() = params.back() * 10 + (text[j] - '0');
                    ++j;
                }
                // Sequences with another final byte are skipped without effect; j stands on that
                // byte, so j + 1 is the next text.
                if (j < end && text[j] == 'm') apply_sgr(params, background);
                i = j + 1;
                continue;
            }
            // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte "é" becomes one cell.
            // A double-width character is also one entry, so index and column agree only while the
            // glyphs before it are one column wide.
            std::size_t length = 1;
            while (i + length < end &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
            row.push_back({text.substr(i, length), background});
            i += length;
        }
        rows.push_back(std::move(row));
        // Steps over the newline; a final newline adds no row, so "a\nb\n" gives two.
        start = end + 1;
    }
    return rows;
}

std::string TmuxSession::capture_history() const {
    return tmux({"capture-pane", "-p", "-S", "-", "-t", "main"}).output;
}

bool TmuxSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The screen is checked before the clock, so a zero timeout still looks once. Rows are
        // joined by newlines, so text that wraps onto the next row is not found.
        if (capture().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

bool TmuxSession::wait_for_text_gone(std::string_view text,
                                     std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A screen that has not shown the text yet passes at once, so wait for its appearance
        // first.
        if (capture().find(text) == std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

bool TmuxSession::resize(int cols, int rows) {
    return tmux({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y",
                 std::to_string(rows)})
               .status == 0;
}

std::string TmuxSession::pane_format(std::string_view format) const {
    return trim(tmux({"display-message", "-p", "-t", "main", std::string(format)}).output);
}

std::optional<int> TmuxSession::exit_status() const {
    // While the program runs there is no file, getline fails and the answer is nullopt.
    std::ifstream in(status_file_);
    std::string line;
    // The shell writes the whole line at once; without its end it is not there yet.
    if (!std::getline(in, line) || in.eof() || line.empty()) return std::nullopt;
    return std::atoi(line.c_str());
}

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto status = exit_status()) return status;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

int TmuxSession::pid() const {
    // The program is the only child of the shell that records its status.
    std::string shell = pane_format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    // The kernel lists child ids separated by blanks; if the list is empty or cannot be opened,
    // pid stays 0.
    children >> pid;
    return pid;
}

}  // namespace talliver::test
