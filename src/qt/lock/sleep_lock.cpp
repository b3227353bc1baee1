#include "qt/lock/sleep_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace bf::qt {

int TakeSleepDelayLock() {
  const char* text = std::getenv("XSS_SLEEP_LOCK_FD");
  if (!text) return -1;
  const std::string_view s(text);
  ::unsetenv("XSS_SLEEP_LOCK_FD");
  int fd = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), fd);
  // The standard three are never it: closing one would cut the run's own output.
  if (ec != std::errc() || end != s.data() + s.size() || fd <= 2) return -1;
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return -1;
  if (::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
    std::fprintf(stderr, "brightfolio: the sleep lock %d: %s\n", fd, std::strerror(errno));
  }
  return fd;
}

void ReleaseSleepDelayLock(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

}  // namespace bf::qt
