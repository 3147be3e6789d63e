// Implements platform/printer/host_printer.h, and the printer's stall
// timeout of platform/host_testing.h.
#include "platform/printer/host_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_testing.h"
#include "platform/unique_fd.h"

// POSIX has no header declare this; posix_spawn takes it so the command inherits the program's
// environment.
extern char** environ;

namespace talliver::dos {

namespace host {

namespace {

// Longest time a write may go without progress; any byte accepted starts it afresh. It is read at
// each EAGAIN, so a change also reaches a printer already open.
int g_stall_ms = 3000;
// How long close waits for the command to finish with the report.
constexpr int CLOSE_WAIT_MS = 2000;
constexpr int DEVICE = 0;

// Monotonic, so setting the system clock cannot stretch or cut a timeout. 12 s and 345,678,901 ns
// give 12345.
long long monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Commands still running when their printer was closed; reaped later so
// none is left a zombie and none is waited for.
std::vector<pid_t>& lingering() {
    static std::vector<pid_t> pids;
    return pids;
}

// With WNOHANG, 0 means still running. A reaped child gives its pid and an unknown one -1, and
// both leave the list.
void reap_lingering() {
    std::erase_if(lingering(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A write to a command that has gone must come back as EPIPE rather than
// kill the program.
class SigpipeIgnored {
public:
    // The signal's disposition belongs to the whole process, so the old one is kept for the
    // destructor to put back.
    SigpipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    struct sigaction saved_ {};
};

class PrinterStream final : public FileStream {
public:
    // A file or device path comes with child -1: SIGPIPE is then left alone and close has no
    // process to wait for.
    PrinterStream(UniqueFd fd, pid_t child) : fd_(std::move(fd)), child_(child) {
        if (child_ > 0) sigpipe_ = std::make_unique<SigpipeIgnored>();
    }
    ~PrinterStream() override { close(); }

    long read(void*, std::size_t, int& error) override {
        error = ERR_ACCESS_DENIED;
        return -1;
    }

    // The call in which the printer goes off line still returns true: if 60 of 100 bytes were
    // taken, the other 40 are dropped and the next call raises the error.
    bool write(const void* data, std::size_t count, int& error) override {
        if (offline_) {
            error = raise_critical_error(CRIT_WRITE_FAULT, /*disk_error=*/false, DEVICE);
            reported_ = true;
            return false;
        }
        const char* p = static_cast<const char*>(data);
        long long stalled_since = -1;
        while (count > 0) {
            const ssize_t n = ::write(fd_.get(), p, count);
            if (n > 0) {
                p += n;
                count -= static_cast<std::size_t>(n);
                stalled_since = -1;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                const long long now = monotonic_ms();
                if (stalled_since < 0) stalled_since = now;
                // With a limit of 3000, a stall begun at 10000 and now 11200, poll gets 1800. Its
                // result is not needed, since the next write shows whether there is room.
                const long long left = g_stall_ms - (now - stalled_since);
                if (left <= 0) break;
                pollfd pfd{fd_.get(), POLLOUT, 0};
                poll(&pfd, 1, static_cast<int>(left));
                continue;
            }
            // Any other failure, such as EPIPE from a command that has ended, leaves count above 0
            // and so marks the printer off line.
            break;
        }
        if (count > 0) offline_ = true;
        return true;
    }

    bool seek(long, int& error) override {
        error = ERR_INVALID;
        return false;
    }
    long length(int&) override { return 0; }
    bool sync(int&) override { return true; }

    // A second call finds no descriptor and returns ERR_NONE, so the destructor may follow an
    // explicit close.
    int close() override {
        if (!fd_) return ERR_NONE;
        // This must come before the wait: the command sees the end of its input only once the
        // write end is closed.
        fd_.reset();
        if (child_ > 0) {
            // A printer already off line is not waited for at all.
            if (offline_)
                lingering().push_back(child_);
            else if (!child_succeeded())
                offline_ = true;
            child_ = -1;
        }
        // Restored only now that no write to the pipe can follow.
        sigpipe_.reset();
        if (!offline_) return ERR_NONE;
        // An error already raised by write is not raised again, though the caller still gets
        // ERR_CRITICAL.
        if (!reported_) raise_critical_error(CRIT_WRITE_FAULT, /*disk_error=*/false, DEVICE);
        reported_ = true;
        return ERR_CRITICAL;
    }

private:
    // Waits a little for the command to take the end of the report; one
    // that keeps running is left to finish on its own.
    bool child_succeeded() {
        const long long deadline = monotonic_ms() + CLOSE_WAIT_MS;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(child_, &status, WNOHANG);
            if (r == child_) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // No status can be had, so the report counts as delivered.
            if (r < 0) return true;
            if (monotonic_ms() >= deadline) {
                lingering().push_back(child_);
                return true;
            }
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    }

    UniqueFd fd_;
    pid_t child_;
    bool offline_ = false;
    bool reported_ = false;
    std::unique_ptr<SigpipeIgnored> sigpipe_;
};

bool lp_on_path() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string_view dirs(path);
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string_view::npos) end = dirs.size();
        // An empty entry of PATH is the current directory.
        const std::string_view dir = end == at ? std::string_view(".") : dirs.substr(at, end - at);
        std::string candidate(dir);
        candidate += "/lp";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

int not_ready() {
    return raise_critical_error(CRIT_NOT_READY, /*disk_error=*/false, DEVICE);
}

int spawn_command(const std::string& command, std::unique_ptr<FileStream>& stream) {
    int fds[2];
    // Close-on-exec keeps the write end out of the command, which would otherwise hold its own
    // input open and never see it end. The dup2 onto standard input clears the flag for that copy.
    if (pipe2(fds, O_CLOEXEC) != 0) return not_ready();
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so the command is given the default SIGPIPE
    // back even if another stream is ignoring it here.
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    std::string text = command;
    char* argv[] = {sh, dash_c, text.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While the program held a read end, writing to a command that has gone would not give EPIPE.
    read_end.reset();
    if (rc != 0) return not_ready();
    // Only the write end becomes non-blocking; the command's standard input still blocks as
    // programs expect.
    fcntl(write_end.get(), F_SETFL, fcntl(write_end.get(), F_GETFL) | O_NONBLOCK);
    stream = std::make_unique<PrinterStream>(std::move(write_end), pid);
    return ERR_NONE;
}

}  // namespace

// An empty variable counts as unset. A command that /bin/sh cannot find still opens here and shows
// up later, as a failed write or exit status.
int open_printer(std::unique_ptr<FileStream>& stream) {
    reap_lingering();
    const char* value = std::getenv("TALLIVER_PRINTER");
    std::string target = value && *value ? value : "";
    if (target.empty()) {
        if (!lp_on_path()) return not_ready();
        target = "|lp";
    }
    if (target[0] == '|') return spawn_command(target.substr(1), stream);
    // With O_NONBLOCK, a FIFO that nobody reads fails at once instead of hanging the open;
    // O_NOCTTY keeps a terminal device from becoming the controlling one.
    UniqueFd fd(::open(target.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return not_ready();
    stream = std::make_unique<PrinterStream>(std::move(fd), -1);
    return ERR_NONE;
}

// With 0, a write gives up at its first EAGAIN.
void set_printer_stall_ms(int milliseconds) {
    g_stall_ms = milliseconds;
}

}  // namespace host

void set_printer_stall_timeout(int milliseconds) {
    host::set_printer_stall_ms(milliseconds);
}

}  // namespace talliver::dos
