#include "qt/lock/slideshow_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace bf::qt {

namespace {

// The fd the slideshow finds its end of the socket on.
constexpr int kChildNotesFd = 3;
// How long an orderly end may take before the child is killed.
constexpr int kEndGraceMs = 300;
// What is read of the notes at one wake of the event loop, and in one read.
constexpr size_t kReadPerWake = 16 * 1024;
constexpr size_t kReadChunk = 4096;

// The children running, one place each (a monitor each); a signal handler reads them.
constexpr size_t kMostChildren = 32;
std::atomic<pid_t> gChildren[kMostChildren];
void Enlist(pid_t pid) {
  for (auto& c : gChildren) {
    pid_t none = 0;
    if (c.compare_exchange_strong(none, pid)) return;
  }
}
void Discharge(pid_t pid) {
  for (auto& c : gChildren) {
    pid_t was = pid;
    c.compare_exchange_strong(was, 0);
  }
}
// Every instance, for the one reaper of the process.
std::vector<ChildSlideshow*> gAll;
QSocketNotifier* gReaper = nullptr;
int gReapPipe[2] = {-1, -1};
// Whoever listened before (Qt's process handling may): told too.
struct sigaction gBefore {};

void OnChild(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gReapPipe[1], &c, 1);
  errno = saved;
  if (gBefore.sa_flags & SA_SIGINFO) {
    if (gBefore.sa_sigaction) gBefore.sa_sigaction(sig, info, context);
  } else if (gBefore.sa_handler != SIG_DFL && gBefore.sa_handler != SIG_IGN) {
    gBefore.sa_handler(sig);
  }
}

int64_t MonotonicMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string Hex(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", id);
  return buf;
}

void Report(pid_t pid, int status) {
  if (WIFSIGNALED(status))
    std::fprintf(stderr, "brightfolio: the slideshow (%d) ended with signal %d (%s)\n", int(pid),
                 WTERMSIG(status), strsignal(WTERMSIG(status)));
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "brightfolio: the slideshow (%d) ended with status %d\n", int(pid),
                 WEXITSTATUS(status));
}

void Failed(const char* what, int err) {
  std::fprintf(stderr, "brightfolio: %s: %s\n", what, std::strerror(err));
}

// posix_spawn's attribute and file action calls answer with the error itself.
bool Checked(int err, const char* what) {
  if (err != 0) Failed(what, err);
  return err == 0;
}

}  // namespace

pid_t ChildSlideshow::Current() {
  for (const auto& c : gChildren)
    if (const pid_t p = c.load(); p > 0) return p;
  return 0;
}

bool ChildSlideshow::IsChild(pid_t pid) {
  if (pid <= 0) return false;
  for (const auto& c : gChildren)
    if (c.load() == pid) return true;
  return false;
}

void ChildSlideshow::KillAll() {
  for (const auto& c : gChildren)
    if (const pid_t p = c.load(); p > 0) ::kill(p, SIGKILL);
}

ChildSlideshow::ChildSlideshow(std::string program) : program_(std::move(program)) {
  // One pipe and one handler for the process, whatever the number of these.
  if (gReapPipe[0] < 0) {
    if (::pipe2(gReapPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      struct sigaction sa {};
      sa.sa_sigaction = OnChild;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART | SA_NOCLDSTOP | SA_SIGINFO;
      if (sigaction(SIGCHLD, &sa, &gBefore) != 0) Failed("sigaction for SIGCHLD", errno);
    } else {
      Failed("cannot make the pipe that reaps the slideshow", errno);
    }
  }
  // One reader of the pipe for them all: with one each, the first to wake would take
  // the others' news.
  if (gReapPipe[0] >= 0 && !gReaper) {
    gReaper = new QSocketNotifier(gReapPipe[0], QSocketNotifier::Read);
    QObject::connect(gReaper, &QSocketNotifier::activated, [] {
      char buf[64];
      while (::read(gReapPipe[0], buf, sizeof buf) > 0) {
      }
      const std::vector<ChildSlideshow*> all = gAll;
      for (ChildSlideshow* c : all)
        if (std::find(gAll.begin(), gAll.end(), c) != gAll.end()) c->Reap();
    });
  }
  gAll.push_back(this);
}

ChildSlideshow::~ChildSlideshow() {
  End();
  std::erase(gAll, this);
}

bool ChildSlideshow::Start(uint32_t window, int16_t firstPosition) {
  if (pid_ > 0) return true;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    Failed("cannot make the slideshow's socket", errno);
    return false;
  }
  const std::string id = Hex(window), first = std::to_string(firstPosition),
                    notes = std::to_string(kChildNotesFd);
  std::vector<std::string> args{program_, "--window-id", id, "--guarded", notes, "--first", first};
  if (monitors > 1)
    for (const std::string& a : {std::string("--monitor"), std::to_string(monitor) + "/" + std::to_string(monitors)})
      args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The slideshow sets SIGKILL as its parent-death signal itself, first thing (main.cpp):
  // posix_spawn cannot, and it keeps the guard from running code between a fork and an
  // exec. The signal follows the thread that started the child: this is the event
  // thread, which lives as long as the guard.
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t at;
  bool ready = Checked(posix_spawn_file_actions_init(&fa), "posix_spawn_file_actions_init");
  const bool faMade = ready;
  ready = ready && Checked(posix_spawn_file_actions_adddup2(&fa, sv[1], kChildNotesFd),
                           "posix_spawn_file_actions_adddup2");
  ready = ready && Checked(posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0),
                           "posix_spawn_file_actions_addopen");
  const bool atMade = Checked(posix_spawnattr_init(&at), "posix_spawnattr_init");
  ready = ready && atMade;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // What the guard ignores, the slideshow does not.
  ready = ready && Checked(posix_spawnattr_setsigdefault(&at, &all), "posix_spawnattr_setsigdefault");
  ready = ready && Checked(posix_spawnattr_setsigmask(&at, &none), "posix_spawnattr_setsigmask");
  ready = ready && Checked(posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
                           "posix_spawnattr_setflags");
  pid_t pid = 0;
  const int err = ready ? posix_spawn(&pid, program_.c_str(), &fa, &at, argv.data(), environ) : -1;
  if (faMade) Checked(posix_spawn_file_actions_destroy(&fa), "posix_spawn_file_actions_destroy");
  if (atMade) Checked(posix_spawnattr_destroy(&at), "posix_spawnattr_destroy");
  if (::close(sv[1]) != 0) Failed("close", errno);
  if (err != 0) {
    if (err > 0)
      std::fprintf(stderr, "brightfolio: cannot start the slideshow (%s): %s\n", program_.c_str(),
                   std::strerror(err));
    ::close(sv[0]);
    return false;
  }
  pid_ = pid;
  Enlist(pid);
  fd_ = sv[0];
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
    Failed("cannot make the slideshow's socket non-blocking", errno);
  lines_ = NoteLines();
  notes_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notes_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  return true;
}

void ChildSlideshow::OnReadable() {
  // A bounded amount each wake, parsed as it comes: the event loop, and the user's
  // input in it, comes between, however fast the slideshow writes.
  const uint64_t channel = channel_;
  char buf[kReadChunk];
  for (size_t taken = 0; taken < kReadPerWake && fd_ >= 0 && channel == channel_;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Its end closed: it is going (the exit follows), or it shut the socket.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseSocket();
      return;
    }
    taken += size_t(n);
    if (sent_.Add(MonotonicMs(), uint64_t(n)))
      return Violated("more bytes in a second than any slideshow sends");
    lines_.Feed(buf, size_t(n));
    while (channel == channel_) {
      const auto line = lines_.Next();
      if (!line) break;
      if (const auto note = DecodeNote(*line); note && onNote) onNote(*note);
    }
    if (channel == channel_ && lines_.Overlong()) return Violated("a line longer than any note");
  }
}

void ChildSlideshow::Violated(const char* how) {
  std::fprintf(stderr, "brightfolio-guard: the slideshow (%d) sent %s; it is replaced\n", int(pid_), how);
  // Nothing more of it is read; its exit counts as a death.
  CloseSocket();
  Kill();
}

void ChildSlideshow::CloseSocket() {
  ++channel_;
  sent_.Reset();
  lines_ = NoteLines();
  if (notes_) {
    notes_->setEnabled(false);
    notes_.release()->deleteLater();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ChildSlideshow::Send(const SlideshowNote& note) {
  if (fd_ < 0) return;
  const std::string line = EncodeNote(note);
  // A slideshow that reads nothing loses the note rather than holding the guard up.
  [[maybe_unused]] ssize_t n = ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void ChildSlideshow::Kill() {
  if (pid_ > 0 && ::kill(pid_, SIGKILL) != 0) Failed("cannot kill the slideshow", errno);
}

void ChildSlideshow::Reap() {
  if (pid_ <= 0) return;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r < 0 && errno != EINTR) Failed("waitpid", errno);
  if (r != pid_) return;
  Report(pid_, status);
  Discharge(pid_);
  pid_ = 0;
  // Notes it sent before it went are read first.
  if (fd_ >= 0) OnReadable();
  CloseSocket();
  Exit e;
  e.signalled = WIFSIGNALED(status);
  e.code = e.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  if (onExit) onExit(e);
}

void ChildSlideshow::End() {
  if (pid_ > 0) {
    // A stopped one is woken to take it.
    if (::kill(pid_, SIGTERM) != 0 || ::kill(pid_, SIGCONT) != 0) Failed("cannot end the slideshow", errno);
    int status = 0;
    bool gone = false;
    for (int waited = 0; waited < kEndGraceMs && !gone; waited += 10) {
      gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!gone) ::usleep(10000);
    }
    if (!gone) {
      if (::kill(pid_, SIGKILL) != 0) Failed("cannot kill the slideshow", errno);
      pid_t r;
      while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      if (r < 0) Failed("waitpid", errno);
    }
    Discharge(pid_);
    pid_ = 0;
  }
  CloseSocket();
}

}  // namespace bf::qt
