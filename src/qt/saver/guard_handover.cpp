#include "qt/saver/guard_handover.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qt/forms/guard_windows.h"
#include "qt/lock/guard_program.h"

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
  if (flags < 0 || ::fcntl(fd, F_SETFD, on ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC) != 0)
    std::fprintf(stderr, "brightfolio: fcntl(F_SETFD) for the guard: %s\n", std::strerror(errno));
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
  std::string program = OwnProgram();
  if (program.empty()) program = "/proc/self/exe";
  const std::string guard = FindGuard(program);
  // The password waits in a pipe for the guard to read it.
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "brightfolio: cannot make the guard's pipe: %s\n", std::strerror(errno));
    return;
  }
  const std::string& pw = start.password;
  bool written = pw.size() < 4096 && ::write(p[1], pw.data(), pw.size()) == ssize_t(pw.size());
  ::close(p[1]);
  if (!written) {
    std::fprintf(stderr, "brightfolio: cannot hand the password to the guard\n");
    ::close(p[0]);
    return;
  }
  const int lock = desktop_.InstanceLockFd();
  SetCloseOnExec(p[0], false);
  if (lock >= 0) SetCloseOnExec(lock, false);
  std::vector<std::string> tail{"--slideshow", program, "--settings", start.settingsDir,
                                "--password-fd", std::to_string(p[0])};
  if (lock >= 0) tail.insert(tail.end(), {"--lock-fd", std::to_string(lock)});
  if (start.loginPassword) tail.insert(tail.end(), {"--login-password", "1"});
  if (!start.allMonitors) tail.insert(tail.end(), {"--monitors", "primary"});
  if (start.open) tail.insert(tail.end(), {"--run", "open"});
  if (sleepLockFd >= 0) {
    SetCloseOnExec(sleepLockFd, false);
    tail.insert(tail.end(), {"--sleep-lock-fd", std::to_string(sleepLockFd)});
  }
  const auto exec = [&tail](const std::string& path, std::vector<std::string> args) {
    args.insert(args.end(), tail.begin(), tail.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(path.c_str(), argv.data());
    std::fprintf(stderr, "brightfolio: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  };
  if (guard.empty())
    std::fprintf(stderr, "brightfolio: %s is not installed beside the program\n", kGuardName);
  else
    exec(guard, {guard});
  // The program in its guard role: the same guard, in a process that decodes nothing.
  exec("/proc/self/exe", {program, kGuardRole});
  // Last, the guard runs in this process, which has decoded nothing yet either: a
  // protected run is never shown unlocked, and there is one lock, the guard's.
  std::fprintf(stderr, "brightfolio: the guard runs in this process\n");
  std::vector<std::string> args{program};
  args.insert(args.end(), tail.begin(), tail.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = GuardMain(int(args.size()), argv.data(), MakeGuardFormsAndMessages);
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace bf::qt
