#include "qt/saver/guard_handover.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bf::qt {

namespace {

constexpr const char* kGuardName = "brightfolio-guard";

std::string OwnProgram() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

bool Executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void SetCloseOnExec(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, on ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC);
}

}  // namespace

std::string ExecGuard::FindGuard(const std::string& programPath) {
  return FindPrivate(programPath, kGuardName);
}

std::string ExecGuard::FindPrivate(const std::string& programPath, const std::string& name) {
  const size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string dir = programPath.substr(0, slash);
  for (const std::string& candidate :
       {dir + "/" + name, dir + "/" BF_PRIVATE_DIR_FROM_BIN "/" + name})
    if (Executable(candidate)) return candidate;
  return {};
}

void ExecGuard::HandOver(const GuardStart& start) {
  const std::string program = OwnProgram();
  const std::string guard = FindGuard(program);
  if (guard.empty()) {
    std::fprintf(stderr,
                 "brightfolio: %s is not installed beside the program; the lock stays in "
                 "this process\n",
                 kGuardName);
    return;
  }
  // The password waits in a pipe for the guard to read it.
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return;
  const std::string& pw = start.password;
  bool written = pw.size() < 4096 && ::write(p[1], pw.data(), pw.size()) == ssize_t(pw.size());
  ::close(p[1]);
  if (!written) {
    ::close(p[0]);
    return;
  }
  const int lock = desktop_.InstanceLockFd();
  SetCloseOnExec(p[0], false);
  if (lock >= 0) SetCloseOnExec(lock, false);
  std::vector<std::string> args{guard,      "--slideshow", program, "--settings", start.settingsDir,
                                "--password-fd", std::to_string(p[0])};
  if (lock >= 0) args.insert(args.end(), {"--lock-fd", std::to_string(lock)});
  if (start.loginPassword) args.insert(args.end(), {"--login-password", "1"});
  if (sleepLockFd >= 0) {
    SetCloseOnExec(sleepLockFd, false);
    args.insert(args.end(), {"--sleep-lock-fd", std::to_string(sleepLockFd)});
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(guard.c_str(), argv.data());
  const int err = errno;
  if (lock >= 0) SetCloseOnExec(lock, true);
  if (sleepLockFd >= 0) SetCloseOnExec(sleepLockFd, true);
  ::close(p[0]);
  std::fprintf(stderr, "brightfolio: cannot start %s: %s; the lock stays in this process\n",
               guard.c_str(), std::strerror(err));
}

}  // namespace bf::qt
