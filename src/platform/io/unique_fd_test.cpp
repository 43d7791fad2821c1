#include "platform/io/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace platform::io {
namespace {

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) >= 0;
}

// Notes what it closes, and fails the close with the error it is given.
struct NotingCloser final : Closer {
  int close(int fd) override {
    closed.push_back(fd);
    return result;
  }
  std::vector<int> closed;
  int result = 0;
};

TEST(UniqueFd, OwnsItsDescriptorUntilTheLastOwnerLetsGo) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    UniqueFd read(fds[0]);
    UniqueFd moved(std::move(read));
    EXPECT_FALSE(read.valid());
    UniqueFd assigned(fds[1]);
    assigned = std::move(moved);  // closes the write end it held
    EXPECT_FALSE(isOpen(fds[1]));
    EXPECT_TRUE(isOpen(fds[0]));
    EXPECT_EQ(assigned.get(), fds[0]);
  }
  EXPECT_FALSE(isOpen(fds[0]));
}

TEST(UniqueFd, CloseReportsTheErrorOnceAndLeavesNothingToClose) {
  NotingCloser closer;
  closer.result = -EIO;
  UniqueFd fd(7, closer);
  EXPECT_EQ(fd.close(), EIO);
  EXPECT_FALSE(fd.valid());
  EXPECT_EQ(fd.close(), 0);
  EXPECT_EQ(closer.closed, std::vector<int>{7});
}

TEST(UniqueFd, AMovedOwnerClosesThroughTheSameCloser) {
  NotingCloser closer;
  {
    UniqueFd first(5, closer);
    UniqueFd second = std::move(first);
  }
  EXPECT_EQ(closer.closed, std::vector<int>{5});
}

}  // namespace
}  // namespace platform::io
