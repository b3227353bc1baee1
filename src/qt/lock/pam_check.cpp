#include "qt/lock/pam_check.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bf::qt {

namespace {

// The longest entry handed on; the check window holds far less.
constexpr size_t kLongestTyped = 4096;

void Wipe(std::vector<char>& bytes) {
  volatile char* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  bytes.clear();
}

}  // namespace

PamCheck::PamCheck(std::string helper, int timeLimitMs)
    : helper_(std::move(helper)), timeLimitMs_(timeLimitMs) {
  limit_.setSingleShot(true);
  exitPoll_.setSingleShot(false);
  QObject::connect(&exitPoll_, &QTimer::timeout, [this] { OnExitPoll(); });
  QObject::connect(&limit_, &QTimer::timeout, [this] {
    std::fprintf(stderr, "brightfolio-guard: the password check gave no answer in time\n");
    Finish(false);
  });
}

PamCheck::~PamCheck() { Stop(); }

std::string PamCheck::ThisProgram() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string PamCheck::HelperBesideThisProgram() {
  const std::string self = ThisProgram();
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + kPamHelperName;
}

std::string PamCheck::UserName() const {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_name ? pw->pw_name : "";
}

void PamCheck::Check(const std::string& typed, std::function<void(bool)> done) {
  Cancel();
  done_ = std::move(done);
  answer_.clear();
  int in[2], out[2];
  // The helper reads one line: a text with a line end or a NUL in it would be checked
  // cut short, so it is no password.
  const bool oneLine = typed.find_first_of(std::string("\n\0", 2)) == std::string::npos;
  if (!oneLine || typed.size() > kLongestTyped) return Finish(false);
  if (helper_.empty() || ::pipe2(in, O_CLOEXEC) != 0) return Finish(false);
  if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return Finish(false);
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  // Signals the guard ignores stay ignored across exec; the helper starts with none.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&at, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string program = helper_;
  char* argv[] = {program.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, helper_.c_str(), &fa, &at, argv, envp);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  ::close(in[0]);
  ::close(out[1]);
  if (err != 0) {
    std::fprintf(stderr, "brightfolio-guard: cannot start %s: %s\n", helper_.c_str(), std::strerror(err));
    ::close(in[1]);
    ::close(out[0]);
    return Finish(false);
  }
  pid_ = pid;
  out_ = out[0];
  // The text fits in the pipe at once; a helper that never reads cannot hold the guard.
  std::vector<char> bytes(typed.begin(), typed.end());
  bytes.push_back('\n');
  const int flags = ::fcntl(in[1], F_GETFL);
  ::fcntl(in[1], F_SETFL, flags | O_NONBLOCK);
  // A helper gone before it read raises no SIGPIPE here, whatever the process does
  // with that signal.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  size_t sent = 0;
  bool broken = false;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(in[1], bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else {
      broken = n < 0 && errno == EPIPE;
      break;
    }
  }
  if (broken) {
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  Wipe(bytes);
  ::close(in[1]);
  reader_ = std::make_unique<QSocketNotifier>(out_, QSocketNotifier::Read);
  QObject::connect(reader_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  limit_.start(timeLimitMs_);
}

void PamCheck::OnReadable() {
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      answer_.append(buf, size_t(n));
      // Longer than any answer: garbage, and no reason to read on.
      if (answer_.size() > std::strlen(kPamRight)) return Finish(false);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;  // the end, or an error
  }
  reader_.reset();
  // The answer counts once the helper has ended well: one that crashes after it, or
  // ends otherwise than with status 0, gives a wrong password.
  OnExitPoll();
}

void PamCheck::OnExitPoll() {
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) {
    if (!exitPoll_.isActive()) exitPoll_.start(kExitPollMs);
    return;
  }
  exitPoll_.stop();
  const bool ended = r == pid_;
  pid_ = -1;  // reaped (or, should waitpid fail, not ours to kill any more)
  const bool right = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer_ == kPamRight;
  if (!right && answer_ != kPamWrong)
    std::fprintf(stderr, "brightfolio-guard: the password check ended without an answer\n");
  Finish(right);
}

void PamCheck::Finish(bool right) {
  Stop();
  // From the event loop, never inside Check; gone with this object or a Cancel.
  right_ = right;
  QTimer::singleShot(0, &limit_, [this] {
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(right_);
  });
}

void PamCheck::Cancel() {
  done_ = nullptr;
  Stop();
}

void PamCheck::Stop() {
  limit_.stop();
  exitPoll_.stop();
  reader_.reset();
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  answer_.clear();
  if (pid_ > 0) {
    // It has answered or has had its time: it goes now, and is reaped here.
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace bf::qt
