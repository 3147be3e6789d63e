#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/dos_services.h"
#include "platform/host_testing.h"
#include "tests/support/fat_image.h"
#include "tests/support/host_drive.h"

extern char** environ;

namespace talliver {
namespace {

// Another program, as far as the lock can tell: a forked child that tries
// the lock and reports the outcome as its exit status.
int lock_in_child(const std::string& dos_dir, int wait_ms) {
    const pid_t child = fork();
    if (child == 0) {
        dos::DirectoryLock lock;
        _exit(dos::lock_directory(dos_dir, wait_ms, lock) & 0xff);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that holds the lock until it reads a byte on its pipe (or is
// killed); it writes a byte once it holds it.
struct Holder {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;

    explicit Holder(const std::string& dos_dir) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid = fork();
        if (pid == 0) {
            dos::DirectoryLock lock;
            const int e = dos::lock_directory(dos_dir, 0, lock);
            const char held = e == 0 ? 'y' : 'n';
            if (write(up[1], &held, 1) != 1) _exit(2);
            char c;
            if (read(down[0], &c, 1) == 1 && c == 'w') usleep(50 * 1000);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_child = down[1];
        from_child = up[0];
    }
    bool holds() const {
        char c = 0;
        return read(from_child, &c, 1) == 1 && c == 'y';
    }
    // 'w': go after a short while; 'x': go at once.
    void let_go(char how) const {
        if (write(to_child, &how, 1) != 1) ADD_FAILURE() << "holder gone";
    }
    void end() {
        if (pid <= 0) return;
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Holder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            end();
        }
        close(to_child);
        close(from_child);
    }
};

TEST(DirectoryLock, OutcomesByWhatTheDirectoryIs) {
    test::HostDrive drive('X');
    drive.make_dir("INV");
    drive.make_file("INV/FILE.TXT");
    test::write_floppy_image((drive.host() / "floppy.img").string(), "", {});
    dos::map_drive('F', (drive.host() / "floppy.img").string());
    struct Case {
        const char* dir;
        int want;
    };
    for (Case c : {Case{"X:\\INV", 0}, Case{"X:", 0}, Case{"X:\\", 0}, Case{"x:\\inv\\", 0},
                   Case{"X:\\MISSING", dos::ERR_PATH_NOT_FOUND},
                   Case{"X:\\INV\\FILE.TXT", dos::ERR_PATH_NOT_FOUND},
                   Case{"X:\\MISSING\\SUB", dos::ERR_PATH_NOT_FOUND},
                   Case{"F:\\", dos::ERR_INVALID_FUNCTION}, Case{"Q:\\INV", dos::ERR_CRITICAL}}) {
        SCOPED_TRACE(c.dir);
        test::HostDrive::criticals().clear();
        dos::DirectoryLock lock;
        EXPECT_EQ(dos::lock_directory(c.dir, 0, lock), c.want);
        EXPECT_EQ(lock.held(), c.want == 0);
        if (c.want == dos::ERR_CRITICAL) {
            ASSERT_EQ(test::HostDrive::criticals().size(), 1u);
            EXPECT_EQ(test::HostDrive::criticals()[0].code, dos::CRIT_NOT_READY);
        }
    }
    EXPECT_STREQ(dos::error_text(dos::ERR_LOCK_VIOLATION), "Lock violation");
    // Nothing is left behind in the directory.
    EXPECT_EQ(drive.names("INV"), std::vector<std::string>{"FILE.TXT"});
}

// Within one process a second lock of the same directory, under any
// spelling, is refused until the first is released or moved away and gone.
TEST(DirectoryLock, OneHolderAtATimeUntilReleased) {
    test::HostDrive drive('X');
    drive.make_dir("INV");
    drive.make_dir("OTHER");
    dos::DirectoryLock first;
    ASSERT_EQ(dos::lock_directory("X:\\INV", 0, first), 0);
    dos::DirectoryLock second;
    EXPECT_EQ(dos::lock_directory("x:\\inv", 0, second), dos::ERR_LOCK_VIOLATION);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(dos::lock_directory("X:\\OTHER", 0, second), 0);  // another directory

    dos::DirectoryLock moved(std::move(first));
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(lock_in_child("X:\\INV", 0), dos::ERR_LOCK_VIOLATION);
    moved.release();
    EXPECT_EQ(dos::lock_directory("X:\\INV", 0, first), 0);
    // Locking again through the same object first gives up what it held.
    EXPECT_EQ(dos::lock_directory("X:\\OTHER", 0, first), dos::ERR_LOCK_VIOLATION);
    EXPECT_FALSE(first.held());
    EXPECT_EQ(lock_in_child("X:\\INV", 0), 0);
}

// Two processes: a held lock refuses the other with or without a wait that
// runs out, a wait outlasts a holder that ends, and a holder that is killed
// leaves nothing locked.
TEST(DirectoryLock, AcrossProcesses) {
    test::HostDrive drive('X');
    drive.make_dir("INV");
    {
        dos::DirectoryLock mine;
        ASSERT_EQ(dos::lock_directory("X:\\INV", 0, mine), 0);
        EXPECT_EQ(lock_in_child("X:\\INV", 0), dos::ERR_LOCK_VIOLATION);
        EXPECT_EQ(lock_in_child("X:\\INV", 100), dos::ERR_LOCK_VIOLATION);
    }
    EXPECT_EQ(lock_in_child("X:\\INV", 0), 0);

    {
        Holder holder("X:\\INV");
        ASSERT_TRUE(holder.holds());
        dos::DirectoryLock lock;
        EXPECT_EQ(dos::lock_directory("X:\\INV", 0, lock), dos::ERR_LOCK_VIOLATION);
        holder.let_go('w');
        EXPECT_EQ(dos::lock_directory("X:\\INV", 10000, lock), 0);
        holder.end();
        EXPECT_EQ(lock_in_child("X:\\INV", 0), dos::ERR_LOCK_VIOLATION);
    }
    {
        Holder holder("X:\\INV");
        ASSERT_TRUE(holder.holds());
        kill(holder.pid, SIGKILL);
        holder.end();
        dos::DirectoryLock lock;
        EXPECT_EQ(dos::lock_directory("X:\\INV", 0, lock), 0);
    }
}

// A program started from the holder (as the printer command is) does not
// keep the lock once the holder lets it go.
TEST(DirectoryLock, AProgramStartedByTheHolderDoesNotHoldIt) {
    test::HostDrive drive('X');
    drive.make_dir("INV");
    dos::DirectoryLock lock;
    ASSERT_EQ(dos::lock_directory("X:\\INV", 0, lock), 0);
    pid_t sleeper = 0;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    lock.release();
    EXPECT_EQ(lock_in_child("X:\\INV", 0), 0);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

}  // namespace
}  // namespace talliver
