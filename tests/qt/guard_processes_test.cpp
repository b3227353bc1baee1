// The two processes of a protected run as the real host joins them: the guard's
// child (started without a shell, its signals at their defaults, its notes read, its
// end reaped and told), the slideshow's link back (notes out, a message waiting for
// its answer), and where the saver finds the guard.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "qt/saver/guard_handover.h"
#include "qt/saver/guard_link.h"
#include "qt/lock/qt_signals.h"
#include "qt/lock/slideshow_child.h"
#include "support/virtual_host.h"

namespace bf::qt {
namespace {

namespace fs = std::filesystem;
using K = SlideshowNote::Kind;

// Runs the event loop until done() or ms have passed; true when done.
template <class Done>
bool RunUntil(Done done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// A stand-in slideshow: tells its arguments and its ignored signals as notes, then
// does what BF_FAKE_SLIDESHOW says.
std::string FakeSlideshow(const test::TempDir& dir) {
  const std::string path = dir.Write("slideshow.sh",
      "#!/bin/sh\n"
      "# --window-id ID --guarded FD --first N\n"
      "printf 'position %s\\n' \"$6\" >&\"$4\"\n"
      "printf 'message %s %s\\n' \"$2\" \"$(grep SigIgn /proc/self/status | cut -f2)\" >&\"$4\"\n"
      "case \"$BF_FAKE_SLIDESHOW\" in\n"
      "  segv) kill -SEGV $$ ;;\n"
      "  status) exit 3 ;;\n"
      "  linger) trap '' TERM; printf 'alive\\n' >&\"$4\"; while :; do sleep 1; done ;;\n"
      "  *) exec sleep 30 ;;\n"
      "esac\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

struct ChildRun {
  explicit ChildRun(const char* mode) : child(FakeSlideshow(dir)) {
    ::setenv("BF_FAKE_SLIDESHOW", mode, 1);
    child.onNote = [this](const SlideshowNote& n) { notes.push_back(n); };
    child.onExit = [this](SlideshowProcess::Exit e) { exits.push_back(e); };
  }
  ~ChildRun() { ::unsetenv("BF_FAKE_SLIDESHOW"); }
  test::TempDir dir;
  ChildSlideshow child;
  std::vector<SlideshowNote> notes;
  std::vector<SlideshowProcess::Exit> exits;
};

TEST(GuardProcessesTest, TheChildGetsItsWindowAndPositionAndIsReapedWithHowItEnded) {
  struct Case {
    const char* mode;
    bool signalled;
    int code;
  } cases[] = {{"segv", true, SIGSEGV}, {"status", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildRun r(c.mode);
    ASSERT_TRUE(r.child.Start(0x400123, 7));
    EXPECT_TRUE(r.child.Running());
    ASSERT_TRUE(RunUntil([&] { return !r.exits.empty(); }));
    EXPECT_FALSE(r.child.Running());
    EXPECT_EQ(r.exits[0].signalled, c.signalled);
    EXPECT_EQ(r.exits[0].code, c.code);
    // The notes it wrote before it went are all read first.
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0].kind, K::Position);
    EXPECT_EQ(r.notes[0].position, 7);
    EXPECT_EQ(r.notes[1].text.substr(0, 9), "0x400123 ");
  }
}

TEST(GuardProcessesTest, WhatTheGuardIgnoresTheChildDoesNot) {
  ChildRun r("sleep");
  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &before);
  ASSERT_TRUE(r.child.Start(1, 0));
  sigaction(SIGUSR1, &before, nullptr);
  ASSERT_TRUE(RunUntil([&] { return r.notes.size() == 2; }));
  const unsigned long ignored = std::stoul(r.notes[1].text.substr(r.notes[1].text.find(' ') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGUSR1 - 1)), 0u) << r.notes[1].text;
  r.child.End();
}

TEST(GuardProcessesTest, TheOrderlyEndKillsOneThatLingersAndTellsNothing) {
  struct Case {
    const char* mode;
    size_t notes;
    int64_t atLeastMs;
  } cases[] = {{"sleep", 2, 0}, {"linger", 3, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildRun r(c.mode);
    ASSERT_TRUE(r.child.Start(1, 0));
    ASSERT_TRUE(RunUntil([&] { return r.notes.size() == c.notes; }));
    QElapsedTimer t;
    t.start();
    r.child.End();
    EXPECT_GE(t.elapsed(), c.atLeastMs);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(r.child.Running());
    EXPECT_EQ(ChildSlideshow::Current(), 0);
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(r.exits.empty());
  }
}

TEST(GuardProcessesTest, ANoProgramIsNoStart) {
  ChildSlideshow child("/nonexistent/brightfolio");
  EXPECT_FALSE(child.Start(1, 0));
  EXPECT_FALSE(child.Running());
}

// The guard's end of a link, as bytes.
struct GuardEnd {
  GuardEnd() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    guard = sv[0];
    slideshow = sv[1];
  }
  ~GuardEnd() { ::close(guard); }
  std::vector<std::string> Lines() {
    char buf[8192];
    ssize_t n;
    while ((n = ::recv(guard, buf, sizeof buf, MSG_DONTWAIT)) > 0) lines.Feed(buf, size_t(n));
    std::vector<std::string> out;
    while (auto l = lines.Next()) out.push_back(*l);
    return out;
  }
  int guard, slideshow;
  NoteLines lines;
};

TEST(GuardProcessesTest, TheSlideshowsNotesReachTheGuard) {
  GuardEnd g;
  GuardLink link(g.slideshow, 4);
  EXPECT_EQ(link.FirstPosition(), 4);
  link.Position(5);
  link.PictureMoving();
  link.Picture({10, 20, 300, 200}, true);
  link.Halt();
  EXPECT_EQ(g.Lines(), (std::vector<std::string>{"alive", "position 5", "moving",
                                                 "picture 10 20 300 200 1", "halt"}));
}

TEST(GuardProcessesTest, AMessageWaitsForTheGuardsAnswer) {
  GuardEnd g;
  GuardLink link(g.slideshow, 0);
  QElapsedTimer t;
  t.start();
  QTimer::singleShot(300, [&g] {
    const std::string a = EncodeNote(NoteOf(K::Answered));
    [[maybe_unused]] ssize_t n = ::send(g.guard, a.data(), a.size(), 0);
  });
  EXPECT_EQ(link.Show("Can not display /p/a.jpg", kProgramTitle, MsgButtons::Ok, MsgIcon::None),
            MsgAnswer::Ok);
  EXPECT_GE(t.elapsed(), 250);
  const auto lines = g.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "message Can not display /p/a.jpg");
}

TEST(GuardProcessesTest, AGuardThatGoesEndsTheWaitAndIsTold) {
  GuardEnd g;
  GuardLink link(g.slideshow, 0);
  bool told = false;
  link.onGuardGone = [&] { told = true; };
  QTimer::singleShot(200, [&g] { ::shutdown(g.guard, SHUT_RDWR); });
  link.Show("No Files To Display", kProgramTitle, MsgButtons::Ok, MsgIcon::None);
  EXPECT_TRUE(told);
  EXPECT_TRUE(link.GuardGone());
}

TEST(GuardProcessesTest, TheGuardIsFoundBesideTheProgramOrInThePrivateFolder) {
  test::TempDir dir;
  auto exe = [&](const std::string& rel) {
    fs::create_directories(fs::path(dir.path() + rel).parent_path());
    ::chmod(dir.Write(rel, "#!/bin/sh\n").c_str(), 0755);
    return dir.path() + rel;
  };
  const std::string program = exe("bin/brightfolio");
  EXPECT_EQ(ExecGuard::FindGuard(program), "");
  dir.Write("lib/brightfolio/brightfolio-guard", "not executable");
  EXPECT_EQ(ExecGuard::FindGuard(program), "");
  exe("lib/brightfolio/brightfolio-guard");
  EXPECT_EQ(ExecGuard::FindGuard(program), dir.path() + "bin/../lib/brightfolio/brightfolio-guard");
  exe("bin/brightfolio-guard");
  EXPECT_EQ(ExecGuard::FindGuard(program), dir.path() + "bin/brightfolio-guard");
}

// The guard's signals: from another process, every signal but SIGTERM, SIGINT (and
// the two no process can ignore) is ignored, the fault signals too, by kill() and by
// sigqueue(); its own faults and its own abort() still end it by the default action.
TEST(GuardProcessesTest, StraySignalsAreIgnoredButTheProcesssOwnFaultsEndIt) {
  enum class Then { Wait, Fault, Abort };
  struct Case {
    const char* what;
    std::vector<int> sent;
    bool queued;
    Then then;
    int endedBy;  // 0: still alive
  } cases[] = {
      {"fault and stray signals by kill()",
       {SIGSTKFLT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT, SIGHUP, SIGQUIT,
        SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
        SIGTSTP, SIGTTIN, SIGTTOU, SIGRTMIN, SIGRTMAX},
       false, Then::Wait, 0},
      {"fault signals by sigqueue()", {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT}, true,
       Then::Wait, 0},
      {"its own fault", {SIGSEGV}, false, Then::Fault, SIGSEGV},
      {"its own abort", {}, false, Then::Abort, SIGABRT},
      {"SIGTERM keeps its default", {SIGTERM}, false, Then::Wait, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      IgnoreStraySignals();
      char b = 1;
      if (::write(ready[1], &b, 1) != 1) ::_exit(10);
      if (::read(go[0], &b, 1) != 1) ::_exit(11);
      if (b == 'f') *static_cast<volatile int*>(nullptr) = 1;
      if (b == 'a') std::abort();
      ::_exit(0);
    }
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    for (int sig : c.sent) {
      if (c.queued) {
        sigval v{};
        v.sival_int = 7;
        ASSERT_EQ(::sigqueue(pid, sig, v), 0);
      } else {
        ASSERT_EQ(::kill(pid, sig), 0);
      }
    }
    // Whatever the signals did is done once it answers a signal of the default kind.
    ::usleep(100000);
    b = c.then == Then::Fault ? 'f' : c.then == Then::Abort ? 'a' : 'w';
    [[maybe_unused]] ssize_t n = ::write(go[1], &b, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.endedBy == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), c.endedBy);
      }
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  }
}

}  // namespace
}  // namespace bf::qt
