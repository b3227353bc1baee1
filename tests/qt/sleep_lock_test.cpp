// xss-lock's sleep delay lock as the run takes it from the environment: only an open
// descriptor above the standard three counts, the variable goes either way, and the
// descriptor is kept from the programs the run starts.
#include "qt/lock/sleep_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace bf::qt {
namespace {

TEST(SleepDelayLock, OnlyAnOpenDescriptorAboveTheStandardThreeIsTaken) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[0]);
  const int closed = p[0];
  struct Case {
    std::string value;
    bool taken;
  } cases[] = {
      {std::to_string(p[1]), true}, {"", false},     {"x", false}, {std::to_string(p[1]) + "x", false},
      {"-1", false},                {"2", false},    {"0", false}, {std::to_string(closed), false},
      {"99999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("XSS_SLEEP_LOCK_FD=" + c.value);
    ::setenv("XSS_SLEEP_LOCK_FD", c.value.c_str(), 1);
    int fd = TakeSleepDelayLock();
    EXPECT_EQ(std::getenv("XSS_SLEEP_LOCK_FD"), nullptr) << "the variable stays for the programs it starts";
    if (!c.taken) {
      EXPECT_EQ(fd, -1);
      continue;
    }
    EXPECT_EQ(fd, p[1]);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "a program the run starts would hold the sleep back";
  }
  int fd = p[1];
  ReleaseSleepDelayLock(fd);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(::fcntl(p[1], F_GETFD), -1) << "still open after the release";
  ReleaseSleepDelayLock(fd);  // a second release closes nothing
  ::unsetenv("XSS_SLEEP_LOCK_FD");
  EXPECT_EQ(TakeSleepDelayLock(), -1);
}

}  // namespace
}  // namespace bf::qt
