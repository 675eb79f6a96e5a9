// The owned descriptor: whoever holds it closes it exactly once, and a moved-from or released
// one closes nothing.
#include "platform/posix/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::UniqueFd;

bool isOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
};

TEST(UniqueFd, ClosesWhatItHoldsOnceAndNothingElse) {
  Pipe p;
  {
    UniqueFd a(p.read);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), p.read);
    EXPECT_TRUE(isOpen(p.read));
  }
  EXPECT_FALSE(isOpen(p.read)); // the last owner closed it

  UniqueFd w(p.write);
  int kept = w.release();
  EXPECT_FALSE(w.valid());
  w = UniqueFd(); // holds nothing: closes nothing
  EXPECT_TRUE(isOpen(kept));
  EXPECT_EQ(::close(kept), 0);
}

TEST(UniqueFd, ResetAndAssignmentCloseTheOldDescriptor) {
  Pipe p, q;
  UniqueFd a(p.read);
  a.reset(p.write);
  EXPECT_FALSE(isOpen(p.read));
  EXPECT_EQ(a.get(), p.write);

  a = UniqueFd(q.read);
  EXPECT_FALSE(isOpen(p.write));
  EXPECT_TRUE(isOpen(q.read));

  UniqueFd b(q.write);
  EXPECT_EQ(b.close(), 0);
  EXPECT_FALSE(b.valid());
  EXPECT_FALSE(isOpen(q.write));
  EXPECT_EQ(b.close(), 0); // nothing left to close
  errno = 0;
  EXPECT_EQ(UniqueFd(-1).close(), 0);
  EXPECT_EQ(errno, 0);
}

} // namespace
