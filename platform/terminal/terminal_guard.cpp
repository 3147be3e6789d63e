// Implements platform/terminal/terminal_guard.h.
#include "platform/terminal/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace talliver {

namespace {

// Signals whose default ends the program. The real-time signals, which end
// it too, are added where the handlers are installed (their numbers are the
// C library's to fix). A file-size limit (SIGXFSZ) is not among them: the
// program ignores it from its start, and the write that passes the limit
// fails as on a full disk.
constexpr std::array<int, 14> END_SIGNALS{SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,   SIGUSR1,
                                          SIGUSR2, SIGPIPE, SIGALRM,   SIGVTALRM, SIGPROF,
                                          SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};
// The faults of the program itself.
constexpr std::array<int, 7> CRASH_SIGNALS{SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                           SIGABRT, SIGTRAP, SIGSYS};
// A stop from the keyboard of a job-control shell or kill, and the stops a
// process gets when it uses the terminal from the background.
constexpr std::array<int, 3> STOP_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::array<int, 2> WAKE_SIGNALS{SIGWINCH, SIGCONT};

constexpr char WAKE_RESIZE = 'r';
constexpr char WAKE_CONTINUE = 'c';

// Everything the handlers touch is set up before they are installed and only
// read by them.
struct Guard {
    volatile sig_atomic_t active = 0;
    // The terminal was handed back for a stop and is not taken again yet.
    volatile sig_atomic_t handed_back = 0;
    volatile sig_atomic_t continued = 0;  // a SIGCONT came since it was cleared
    int fd = -1;
    termios saved{};
    termios program{};  // the modes in force when the stop came
    char reset[256] = {};
    volatile sig_atomic_t reset_length = 0;
    UniqueFd wake_read;
    UniqueFd wake_write;
    std::array<int, NSIG> signals{};
    std::array<struct sigaction, NSIG> previous{};
    std::size_t installed = 0;
};

Guard guard;

// A crash from a stack overflow needs a stack of its own to run the handler on.
alignas(16) char alternate_stack[64 * 1024];

void put_back_terminal() {
    tcsetattr(guard.fd, TCSANOW, &guard.saved);
    std::size_t left = static_cast<std::size_t>(guard.reset_length);
    const char* p = guard.reset;
    while (left > 0) {
        ssize_t n = write(guard.fd, p, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The terminal is the program's to change only while its process group is
// the terminal's foreground one.
bool in_foreground() {
    return tcgetpgrp(guard.fd) == getpgrp();
}

void wake(char what) {
    const int fd = guard.wake_write.get();
    if (fd < 0) return;
    ssize_t ignored = write(fd, &what, 1);
    (void)ignored;
}

// SA_RESETHAND has put the default action back; with SA_NODEFER the raise
// takes effect at once and ends the program with the signal's own status.
// A program stopped and continued in the background has handed the terminal
// back already, and the shell has it now.
void on_end_signal(int sig) {
    int saved_errno = errno;
    if (guard.active && !guard.handed_back) put_back_terminal();
    raise(sig);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Takes the signal's default course (a stop) from inside its handler.
void stop_with(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    guard.continued = 0;
    raise(sig);
}

// A stop: hand the shell a sane terminal (its modes, the main screen, the
// cursor), stop, and on the way back take the terminal again and ask for a
// repaint. Continued in the background (a shell's bg, a kill -CONT while the
// shell holds the terminal), the program stops again rather than draw on a
// terminal that is not its own; a stop the system discards (a process group
// no shell controls) simply comes back.
void on_stop_signal(int sig) {
    int saved_errno = errno;
    if (guard.active && !guard.handed_back && in_foreground()) {
        tcgetattr(guard.fd, &guard.program);
        put_back_terminal();
        guard.handed_back = 1;
    }
    stop_with(sig);
    while (guard.continued && !in_foreground()) stop_with(sig);
    if (guard.active && guard.handed_back && in_foreground()) {
        tcsetattr(guard.fd, TCSANOW, &guard.program);
        guard.handed_back = 0;
        wake(WAKE_CONTINUE);
    }
    install(sig, on_stop_signal, SA_RESTART);
    errno = saved_errno;
}

void on_wake_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGWINCH) {
        wake(WAKE_RESIZE);
    } else {
        guard.continued = 1;
        if (!guard.handed_back) wake(WAKE_CONTINUE);
    }
    errno = saved_errno;
}

// Keeps the previous disposition. A signal that would end or stop the
// program but that the caller chose to ignore (nohup, a parent that ignores
// SIGPIPE) stays ignored; crashes and wake-ups are always the guard's.
void take_over(int sig, void (*handler)(int), int flags, bool keep_ignored) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    const bool ignored = old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO);
    if (ignored && keep_ignored) return;
    if (guard.installed == guard.signals.size()) return;
    guard.signals[guard.installed] = sig;
    guard.previous[guard.installed] = old;
    ++guard.installed;
    install(sig, handler, flags);
}

bool make_wake_pipe() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    guard.wake_read.reset(fds[0]);
    guard.wake_write.reset(fds[1]);
    return true;
}

}  // namespace

bool guard_terminal(int fd) {
    if (guard.active) return true;
    if (tcgetattr(fd, &guard.saved) != 0) return false;
    if (!make_wake_pipe()) return false;
    guard.fd = fd;
    guard.reset_length = 0;
    guard.installed = 0;

    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    guard.active = 1;
    guard.handed_back = 0;
    constexpr int ending = SA_RESETHAND | SA_NODEFER;
    for (int sig : END_SIGNALS) take_over(sig, on_end_signal, ending, /*keep_ignored=*/true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        take_over(sig, on_end_signal, ending, /*keep_ignored=*/true);
    for (int sig : CRASH_SIGNALS)
        take_over(sig, on_end_signal, ending | SA_ONSTACK, /*keep_ignored=*/false);
    for (int sig : STOP_SIGNALS) take_over(sig, on_stop_signal, SA_RESTART, /*keep_ignored=*/true);
    for (int sig : WAKE_SIGNALS) take_over(sig, on_wake_signal, SA_RESTART, /*keep_ignored=*/false);
    return true;
}

void set_terminal_reset(std::string_view reset) {
    guard.reset_length = 0;
    std::size_t n = std::min(reset.size(), sizeof guard.reset);
    std::memcpy(guard.reset, reset.data(), n);
    guard.reset_length = static_cast<sig_atomic_t>(n);
}

void release_terminal_guard() {
    if (!guard.active) return;
    tcsetattr(guard.fd, TCSANOW, &guard.saved);
    guard.active = 0;
    for (std::size_t i = guard.installed; i-- > 0;)
        sigaction(guard.signals[i], &guard.previous[i], nullptr);
    guard.installed = 0;
    guard.wake_read.reset();
    guard.wake_write.reset();
}

int terminal_wake_fd() {
    return guard.active ? guard.wake_read.get() : -1;
}

TerminalWake take_terminal_wake() {
    TerminalWake wake_kind = TerminalWake::none;
    if (!guard.wake_read) return wake_kind;
    char buffer[64];
    ssize_t n;
    while ((n = read(guard.wake_read.get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == WAKE_CONTINUE)
                wake_kind = TerminalWake::continued;
            else if (wake_kind == TerminalWake::none)
                wake_kind = TerminalWake::resized;
        }
    }
    return wake_kind;
}

}  // namespace talliver
