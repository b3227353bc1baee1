#include "qt/lock/qt_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bf::qt {

namespace {
int gSignalPipe[2] = {-1, -1};
std::function<void()>* gOnTermination = nullptr;

void OnSignal(int) {
  const int saved = errno;
  char c = 1;
  // Non-blocking: a pipe full of earlier signals loses this one, which says the same.
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
  errno = saved;
}

void Say(const char* what) { std::fprintf(stderr, "brightfolio: %s: %s\n", what, std::strerror(errno)); }

// Only the kernel's own si_code values (> 0) come from a fault of this process; kill()
// and tgkill() name their sender (the kernel fills si_pid in), and no other process
// may claim SI_USER or SI_TKILL; any other code below 1 was queued by someone.
bool FromAnotherProcess(const siginfo_t* info) {
  if (info->si_code > 0) return false;
  if (info->si_code == SI_USER || info->si_code == SI_TKILL) return info->si_pid != ::getpid();
  return true;
}

void OnFault(int sig, siginfo_t* info, void*) {
  if (FromAnotherProcess(info)) return;
  // A fault of its own: the default action ends the process (no core file: it is not
  // dumpable) once the handler returns, as the signal is blocked until then.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
}  // namespace

void OnTerminationSignal(std::function<void()> fn) {
  if (gOnTermination) {
    *gOnTermination = std::move(fn);
    return;
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
    Say("cannot make the signal pipe");
    return;
  }
  gOnTermination = new std::function<void()>(std::move(fn));
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    if (*gOnTermination) (*gOnTermination)();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT})
    if (sigaction(sig, &sa, nullptr) != 0) Say("sigaction for SIGTERM or SIGINT");
}

void IgnoreStraySignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction fault {};
  fault.sa_sigaction = OnFault;
  sigemptyset(&fault.sa_mask);
  fault.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    switch (sig) {
      case SIGKILL: case SIGSTOP: case SIGTERM: case SIGINT: case SIGCHLD: case SIGCONT:
        continue;
      case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGTRAP: case SIGSYS: case SIGABRT:
        if (sigaction(sig, &fault, nullptr) != 0) Say("sigaction for a fault signal");
        continue;
      default:
        // 32 and 33 are glibc's own (thread cancellation, set*id): sigaction refuses them.
        if (sig > SIGSYS && sig < SIGRTMIN) continue;
        if (sigaction(sig, &ignore, nullptr) != 0) Say("sigaction to ignore a signal");
    }
  }
}

}  // namespace bf::qt
