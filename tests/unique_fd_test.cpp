#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace talliver {
namespace {

bool is_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// A descriptor closed twice, or once too early, closes whatever file the
// number has been given to in between: each hand-over must leave exactly
// one owner.
TEST(UniqueFd, EveryHandOverLeavesOneOwner) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int read_end = fds[0];
    const int write_end = fds[1];
    {
        UniqueFd first(read_end);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        {
            UniqueFd third;
            third = std::move(second);
            EXPECT_FALSE(second);
            EXPECT_EQ(third.get(), read_end);
            second = std::move(third);
        }
        EXPECT_TRUE(is_open(read_end));  // the last owner is still alive
        UniqueFd other(write_end);
        other = std::move(second);  // the write end it held goes now
        EXPECT_FALSE(is_open(write_end));
        EXPECT_TRUE(is_open(read_end));
        const int given_up = other.release();
        EXPECT_FALSE(other);
        EXPECT_EQ(given_up, read_end);
    }
    EXPECT_TRUE(is_open(read_end));  // released, so not closed
    UniqueFd owner(read_end);
    EXPECT_EQ(owner.close(), 0);
    EXPECT_FALSE(is_open(read_end));
    EXPECT_EQ(owner.close(), 0);  // nothing held: nothing to close, nothing failed
}

// Callers read errno after a failure with the descriptor still held; closing
// it on the way out must not change what they read.
TEST(UniqueFd, ClosingKeepsTheErrnoOfTheFailure) {
    {
        UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace talliver
