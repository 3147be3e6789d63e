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

constexpr std::array<int, 4> END_SIGNALS{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> CRASH_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> WAKE_SIGNALS{SIGWINCH, SIGCONT, SIGTSTP};
constexpr std::size_t SIGNAL_COUNT =
    END_SIGNALS.size() + CRASH_SIGNALS.size() + WAKE_SIGNALS.size();

constexpr char WAKE_RESIZE = 'r';
constexpr char WAKE_CONTINUE = 'c';

// Everything the handlers touch is set up before they are installed and only
// read by them.
struct Guard {
    volatile sig_atomic_t active = 0;
    int fd = -1;
    termios saved{};
    termios program{};  // the modes in force when the stop came
    char reset[256] = {};
    volatile sig_atomic_t reset_length = 0;
    UniqueFd wake_read;
    UniqueFd wake_write;
    std::array<int, SIGNAL_COUNT> signals{};
    std::array<struct sigaction, SIGNAL_COUNT> previous{};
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

void wake(char what) {
    const int fd = guard.wake_write.get();
    if (fd < 0) return;
    ssize_t ignored = write(fd, &what, 1);
    (void)ignored;
}

// SA_RESETHAND has put the default action back; with SA_NODEFER the raise
// takes effect at once and ends the program with the signal's own status.
void on_end_signal(int sig) {
    int saved_errno = errno;
    if (guard.active) put_back_terminal();
    raise(sig);
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags);

void on_wake_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGWINCH) {
        wake(WAKE_RESIZE);
    } else if (sig == SIGCONT) {
        wake(WAKE_CONTINUE);
    } else if (guard.active) {
        // A stop: hand the shell a sane terminal, stop, and on the way back
        // restore the program's modes and ask for a repaint.
        tcgetattr(guard.fd, &guard.program);
        put_back_terminal();
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGTSTP, &dfl, nullptr);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(SIGTSTP);
        tcsetattr(guard.fd, TCSANOW, &guard.program);
        install(SIGTSTP, on_wake_signal, SA_RESTART);
        wake(WAKE_CONTINUE);
    }
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Keeps the previous disposition; a termination signal the caller chose to
// ignore (nohup) stays ignored.
void take_over(int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    bool ignored = old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO);
    if (ignored && std::find(END_SIGNALS.begin(), END_SIGNALS.end(), sig) != END_SIGNALS.end())
        return;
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
    for (int sig : END_SIGNALS) take_over(sig, on_end_signal, SA_RESETHAND | SA_NODEFER);
    for (int sig : CRASH_SIGNALS)
        take_over(sig, on_end_signal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    for (int sig : WAKE_SIGNALS) take_over(sig, on_wake_signal, SA_RESTART);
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
